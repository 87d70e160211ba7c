#include "shell/widgets/Application.h"

#include "base/Messages.h"
#include "datastore/Engine.h"
#include "shell/Icons.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <iterator>

#include <exception>

namespace brel {

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Brelvanto"));
    setOrganizationName(QStringLiteral("Quorvane"));
    setWindowIcon(programIcon());
    // The desktop matches the windows to the installed menu entry by this name.
    setDesktopFileName(QStringLiteral("com.quorvane.Brelvanto"));
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const EngineError &e) {
        Messages::error(e.message());
    } catch (const std::exception &e) {
        Messages::error(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Messages::error(tr("发生未知错误。"));
    }
    return false;
}

namespace {

struct QtText {
    const char *context, *source, *chinese;
};

/// Texts of Qt's own widgets from a table of the program's.
class QtTexts : public QTranslator {
public:
    QtTexts(const QtText *texts, size_t count, QObject *parent) : QTranslator(parent), m_texts(texts), m_count(count) {}
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        for (size_t i = 0; i < m_count; ++i)
            if (qstrcmp(context, m_texts[i].context) == 0 && qstrcmp(sourceText, m_texts[i].source) == 0)
                return QString::fromUtf8(m_texts[i].chinese);
        return {};
    }

private:
    const QtText *m_texts;
    size_t m_count;
};

/// What Qt's own Chinese catalogue lacks (the file dialog's kinds of entry).
const QtText MissingTexts[] = {
    {"QAbstractFileIconProvider", "Folder", "文件夹"},
    {"QAbstractFileIconProvider", "Drive", "驱动器"},
    {"QAbstractFileIconProvider", "File", "文件"},
    {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
    {"QFileSystemModel", "Name", "名称"},
    {"QFileSystemModel", "Size", "大小"},
    {"QFileSystemModel", "Type", "类型"},
    {"QFileSystemModel", "Date Modified", "修改日期"},
};

/// Where the program words a text as its users read it elsewhere.
const QtText PreferredTexts[] = {
    {"QLineEdit", "&Undo", "撤销(&U)"},
    {"QWidgetTextControl", "&Undo", "撤销(&U)"},
};

} // namespace

void useChineseSystemLocale()
{
    // Qt's file dialog writes dates in the machine's own locale, read from
    // the environment when the application starts.
    qputenv("LC_ALL", "zh_CN.UTF-8");
}

bool installChineseTexts()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    static QPointer<QTranslator> qtTexts;
    if (qtTexts)
        return true;
    // Asked last: installed first.
    static QPointer<QTranslator> missing;
    if (!missing) {
        missing = new QtTexts(MissingTexts, std::size(MissingTexts), qApp);
        QCoreApplication::installTranslator(missing);
    }
    auto *translator = new QTranslator(qApp);
    // qtbase holds every text of the widgets and dialogs the program uses.
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    qtTexts = translator;
    // Asked first: installed last.
    QCoreApplication::installTranslator(new QtTexts(PreferredTexts, std::size(PreferredTexts), qApp));
    return true;
}

} // namespace brel
