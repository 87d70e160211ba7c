#pragma once

// The password lengths every password box is tried with: up to the limit
// all boxes share a password is kept whole, one character more is refused.

namespace brel::test {

/// Rows of a table with the columns "password" (QString) and a bool named
/// by the caller (true: the password fits).
void addPasswordLengthRows();

} // namespace brel::test
