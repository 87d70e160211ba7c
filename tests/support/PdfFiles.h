#pragma once

// Reading written PDF files back with the poppler tools, as a user's viewer
// would see them: the text laid out as on the page, the fonts and a picture.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brel::test {

/// Output of a poppler tool; empty when it failed.
QByteArray runPoppler(const QString &tool, const QStringList &arguments);

/// `pdftotext -layout`: the text of every page, form feeds between pages.
QByteArray pdfText(const QString &pdf);

/// Pages of the file by `pdfinfo`; -1 when unreadable.
int pdfPageCount(const QString &pdf);

/// The embedded fonts' names by `pdffonts` (the "emb" column says yes).
QStringList embeddedFonts(const QString &pdf);

/// Renders page (1-based) of pdf as a PNG at 60 dpi into pngBase + "-N.png"
/// (`pdftoppm`); true when the tool ran.
bool renderPage(const QString &pdf, int page, const QString &pngBase);

} // namespace brel::test
