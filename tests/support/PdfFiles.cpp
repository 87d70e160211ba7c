/*
 * Runs poppler's command-line tools as child processes and parses their standard output. Text,
 * page count and fonts all go through runPoppler, while renderPage runs its tool directly. Each
 * call waits up to 30 seconds.
 */
#include "support/PdfFiles.h"

#include <QProcess>

namespace brel::test {

QByteArray runPoppler(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // A timeout or a nonzero exit code gives empty bytes. Standard error is never read.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

QByteArray pdfText(const QString &pdf)
{
    // The "-" argument makes pdftotext write to standard output.
    return runPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

int pdfPageCount(const QString &pdf)
{
    const QString info = QString::fromUtf8(runPoppler(QStringLiteral("pdfinfo"), {pdf}));
    for (const QString &line : info.split(QLatin1Char('\n'))) {
        // "Pages:          3" becomes "          3" after mid(6), then 3. Empty output finds no
        // such line and gives -1.
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

QStringList embeddedFonts(const QString &pdf)
{
    QStringList names;
    const QStringList lines = QString::fromUtf8(runPoppler(QStringLiteral("pdffonts"), {pdf})).split(QLatin1Char('\n'));
    // Starting at 2 skips the header line and the rule line below it.
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList columns = lines.at(i).simplified().split(QLatin1Char(' '));
        // name type [encoding words] emb sub uni object-id generation
        if (columns.size() >= 7 && columns.at(columns.size() - 5) == QLatin1String("yes"))
            names.append(columns.first());
    }
    return names;
}

bool renderPage(const QString &pdf, int page, const QString &pngBase)
{
    QProcess process;
    // Passing the same page to -f and -l renders that page only.
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                   QString::number(page), QStringLiteral("-l"), QString::number(page), pdf, pngBase});
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

} // namespace brel::test
