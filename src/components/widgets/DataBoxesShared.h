#pragma once

#include "components/widgets/DataBoxes.h"

class QLineEdit;

namespace brel {

// Shared by the data boxes' source files only.

/// Sets the filter that text pasted or dropped into line (a DbEdit or one
/// derived from it) passes character by character, as typed keys do.
void setPasteKeyFilter(QLineEdit *line, DbNumericEdit::KeyFilter filter);

} // namespace brel
