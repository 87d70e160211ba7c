#pragma once

namespace brel {

/// 检查是否有新版软件: asks the server for the newest version and offers the
/// download page when it differs. Network failures end in the one message.
void checkLatestVersion();

} // namespace brel
