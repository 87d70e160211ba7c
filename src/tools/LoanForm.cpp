/*
 * Runs the loan calculator window. The option group decides which box receives the result:
 * optionChosen clears the boxes and locks that one, and calculate checks only the boxes the option
 * needs, reads them and calls LoanCalc. calculate then writes the amount or term into its box, or
 * passes a repayment table to showSchedule. showSchedule keeps the table in m_schedule, and that
 * kept table turns on printing, PDF and export. Printing and PDF both draw through paintTable,
 * while export reads the rows through ScheduleSource.
 */
#include "tools/LoanForm.h"

#include "ui_LoanForm.h"

#include "base/FileDialogs.h"
#include "base/Messages.h"
#include "components/GridExport.h"
#include "components/widgets/DataBoxes.h"
#include "datastore/Globalvar.h"

#include <QButtonGroup>
#include <QDir>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>

namespace brel {

namespace {

// The translation context matches TLoanFm's, so tr(ResultText) in optionChosen finds this entry's
// translation.
const char *const ResultText = QT_TRANSLATE_NOOP("brel::TLoanFm", "计算结果");

/// The rows of the repayment table as a workbook reads them: numbers stay numbers.
class ScheduleSource : public TableSource {
public:
    // Only a reference is kept, so the schedule must outlive the source; exportData builds it on
    // the stack over m_schedule.
    explicit ScheduleSource(const LoanCalc::Schedule &schedule) : m_schedule(schedule) {}

    // Six captions, one for each cell that next appends to a row.
    QStringList captions() const override
    {
        return {TLoanFm::tr("期次"),     TLoanFm::tr("剩余本金"), TLoanFm::tr("利息"),
                TLoanFm::tr("已还利息"), TLoanFm::tr("本金"),     TLoanFm::tr("已还本金")};
    }
    // Rewinds, so an export can read the rows again from the first.
    void start() override { m_pos = 0; }
    // Yields one table row per call and false once every row has been given.
    bool next(QVector<ExportCell> &row) override
    {
        if (m_pos >= m_schedule.rows.size())
            return false;
        const LoanCalc::Row &r = m_schedule.rows.at(m_pos++);
        auto number = [](const QString &text, const QString &format) {
            ExportCell cell;
            cell.text = text;
            cell.isNumber = true;
            cell.numberFormat = format;
            return cell;
        };
        row.clear();
        // The period is a plain integer with no number format; the five amounts that follow keep
        // two decimals and the "0.00" format.
        row.append(number(QString::number(r.period), QString()));
        for (Money amount : {r.balance, r.interest, r.interestSoFar, r.principal, r.principalSoFar})
            row.append(number(amount.format(QStringLiteral("%0.2f")), QStringLiteral("0.00")));
        return true;
    }

private:
    const LoanCalc::Schedule &m_schedule;
    int m_pos = 0;
};

} // namespace

// The designer form is built on pnDesktop; the local Ui object only lends the widget pointers,
// which are copied into members.
TLoanFm::TLoanFm(QWidget *parent) : TDesktopChildFm(parent)
{
    setObjectName(QStringLiteral("LoanFm"));
    setWindowTitle(tr("按揭贷款计算器"));

    Ui::TLoanFm ui;
    ui.setupUi(pnDesktop);
    edSum = ui.edSum;
    edRate = ui.edRate;
    edYears = ui.edYears;
    edFreq = ui.edFreq;
    edPayment = ui.edPayment;
    // The boxes whose keystrokes eventFilter limits to numbers.
    m_boxes = {edSum, edRate, edYears, edFreq, edPayment};
    rgOption = ui.rgOption;
    btnOk = ui.btnOk;
    LoanSchedule = ui.LoanSchedule;
    btnPrint = ui.btnPrint;
    btnPdf = ui.btnPdf;
    btnExport = ui.btnExport;
    // The button ids equal the Option values, so option() can return checkedId directly.
    m_options = new QButtonGroup(this);
    m_options->addButton(ui.rbOption1, PaymentOption);
    m_options->addButton(ui.rbOption2, SumOption);
    m_options->addButton(ui.rbOption3, TermOption);

    // The narrow table font at the default point size; the width below is measured with it.
    LoanSchedule->setFont(tableFonts(QFont().pointSizeF()).narrow);
    // Wide enough for a whole line of the table (64 columns and a margin).
    const QFontMetrics metrics(LoanSchedule->font());
    LoanSchedule->setMinimumWidth(metrics.horizontalAdvance(QString(68, QLatin1Char('0'))) +
                                  LoanSchedule->verticalScrollBar()->sizeHint().width());
    // The desktop is at least 760 by 480, or larger when the layout asks for more.
    const QSize wanted = pnDesktop->layout()->sizeHint();
    setDesktopSize(std::max(760, wanted.width()), std::max(480, wanted.height()));
    setFirstControl(edSum);

    connect(m_options, &QButtonGroup::idClicked, this, &TLoanFm::optionChosen);
    connect(btnOk, &QPushButton::clicked, this, &TLoanFm::calculate);
    connect(btnPrint, &QPushButton::clicked, this, &TLoanFm::printTable);
    connect(btnPdf, &QPushButton::clicked, this, &TLoanFm::exportPdf);
    connect(btnExport, &QPushButton::clicked, this, &TLoanFm::exportData);
    // Starts on the payment option with empty boxes. With no schedule yet, updateTableCommands
    // turns the table buttons off.
    setOption(PaymentOption);
    updateTableCommands();
}

// The family list is tried in order, with the system fixed font last as a fallback. For example,
// if '0' advances 8 pixels and the sample wide character 14, the spacing is 2 × 8 − 14 = 2, so
// each wide character then takes 16 pixels, two columns.
TLoanFm::TableFonts TLoanFm::tableFonts(qreal pointSize)
{
    QFont narrow = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    narrow.setFamilies({QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("WenQuanYi Micro Hei Mono"),
                        QStringLiteral("Sarasa Mono SC"), narrow.family()});
    narrow.setStyleHint(QFont::TypeWriter);
    narrow.setFixedPitch(true);
    narrow.setPointSizeF(pointSize);
    // Few "mono" fonts draw a Chinese character exactly two columns wide;
    // the space after it makes up the difference, as measured on the screen.
    const QFontMetricsF metrics(narrow);
    QFont wide = narrow;
    wide.setLetterSpacing(QFont::AbsoluteSpacing,
                          2 * metrics.horizontalAdvance(QLatin1Char('0')) - metrics.horizontalAdvance(QChar(0x671F)));
    return {narrow, wide};
}

// Splits a line into maximal runs by width. For example, " 贷款总额 = " gives a narrow " ", a wide
// "贷款总额" and a narrow " = ". An empty line gives no runs.
QList<TLoanFm::TextRun> TLoanFm::textRuns(const QString &line)
{
    QList<TextRun> out;
    for (int i = 0; i < line.size();) {
        // Two columns for what takes two bytes in GBK, the table's own measure.
        const bool wide = gbkByteLength(line.mid(i, 1)) == 2;
        int end = i + 1;
        while (end < line.size() && (gbkByteLength(line.mid(end, 1)) == 2) == wide)
            ++end;
        out.append({line.mid(i, end - i), wide});
        i = end;
    }
    return out;
}

int TLoanFm::option() const
{
    // -1 when no button is checked; calculate then does nothing.
    return m_options->checkedId();
}

void TLoanFm::setOption(int option)
{
    // An id with no button checks nothing, but the boxes are still reset for it.
    if (QAbstractButton *item = m_options->button(option))
        item->setChecked(true);
    optionChosen(option);
}

void TLoanFm::optionChosen(int option)
{
    // edSum is left out here because the setText below clears or fills it.
    for (QLineEdit *box : {edRate, edYears, edFreq, edPayment})
        box->clear();
    // The box that receives the result shows so and cannot be typed into.
    const QString result = tr(ResultText);
    edSum->setReadOnly(option == SumOption);
    edSum->setText(option == SumOption ? result : QString());
    edYears->setReadOnly(option == TermOption);
    edYears->setText(option == TermOption ? result : QString());
    // The payment box is off for the payment option, since the schedule computes the payment
    // itself.
    edPayment->setEnabled(option != PaymentOption);
}

bool TLoanFm::eventFilter(QObject *watched, QEvent *event)
{
    // Enter first moves on as in every window; then only digits, backspace
    // and one decimal point reach a box.
    const bool handled = TDesktopChildFm::eventFilter(watched, event);
    if (handled || event->type() != QEvent::KeyPress)
        return handled;
    // Only keys in the listed boxes are limited. A key that types nothing (an empty typedText)
    // passes through, and a typed text is swallowed when NumericKeyFilter rejects it against the
    // box's current text.
    for (QLineEdit *box : std::as_const(m_boxes)) {
        if (watched != box)
            continue;
        const QString typed = typedText(static_cast<QKeyEvent *>(event));
        return !typed.isEmpty() && !NumericKeyFilter(box->text(), typed);
    }
    return false;
}

void TLoanFm::calculate()
{
    // Pairs a box with the caption used in its message and the check for its text.
    struct Check {
        QLineEdit *box;
        const char *caption;
        Outcome (*check)(const QString &, const QString &);
    };
    const Check sum{edSum, QT_TR_NOOP("贷款总额"), &CheckMoney};
    const Check rate{edRate, QT_TR_NOOP("年利率"), &CheckMoney};
    const Check years{edYears, QT_TR_NOOP("贷款期限"), &CheckInteger};
    const Check freq{edFreq, QT_TR_NOOP("偿还频率"), &CheckInteger};
    const Check payment{edPayment, QT_TR_NOOP("每期还款额"), &CheckMoney};
    QList<Check> checks;
    // The box that receives the result is never checked. Checks stop at the first failure, which
    // puts the focus back in that box.
    switch (option()) {
    case PaymentOption:
        checks = {sum, rate, years, freq};
        break;
    case SumOption:
        checks = {rate, years, freq, payment};
        break;
    case TermOption:
        checks = {sum, rate, freq, payment};
        break;
    default:
        return;
    }
    for (const Check &c : std::as_const(checks)) {
        if (!Messages::check(c.check(tr(c.caption), c.box->text()))) {
            c.box->setFocus(Qt::OtherFocusReason);
            return;
        }
    }

    // The checks passed: each text reads as its type.
    auto amount = [](QLineEdit *box) { return Money::parse(box->text()).value_or(Money()); };
    // toInt would give 0 on bad text, but CheckInteger has already passed.
    auto whole = [](QLineEdit *box) { return box->text().trimmed().toInt(); };
    // A rate or payment counts with every digit typed, not cut to the cents' four places.
    auto number = [](QLineEdit *box) { return LoanCalc::typedNumber(box->text()); };
    switch (option()) {
    case PaymentOption:
        if (const auto s = LoanCalc::schedule(amount(edSum), number(edRate), whole(edYears), whole(edFreq));
            Messages::check(s))
            showSchedule(*s);
        break;
    case SumOption:
        if (const auto p = LoanCalc::loanSum(number(edRate), whole(edYears), whole(edFreq), number(edPayment));
            Messages::check(p))
            edSum->setText(QString::asprintf("%0.2f", *p));
        break;
    case TermOption:
        if (const auto n = LoanCalc::paymentCount(number(edSum), number(edRate), whole(edFreq), number(edPayment));
            Messages::check(n))
            edYears->setText(QString::number(*n));
        break;
    }
}

void TLoanFm::showSchedule(const LoanCalc::Schedule &schedule)
{
    // The table is stored before drawing so that updateTableCommands, at the end, sees it.
    m_schedule = schedule;
    LoanSchedule->clear();
    const TableFonts fonts = tableFonts(LoanSchedule->font().pointSizeF());
    QTextCharFormat narrow, wide;
    narrow.setFont(fonts.narrow);
    wide.setFont(fonts.wide);
    // The spacing is set on the format as well as through the font, so the wide runs keep it in
    // the document.
    wide.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    wide.setFontLetterSpacing(fonts.wide.letterSpacing());
    QTextCursor cursor(LoanSchedule->document());
    const QStringList lines = schedule.lines();
    for (int i = 0; i < lines.size(); ++i) {
        // A block goes in only between lines, so no empty line follows the last one.
        if (i > 0)
            cursor.insertBlock();
        for (const TextRun &run : textRuns(lines.at(i)))
            cursor.insertText(run.text, run.wide ? wide : narrow);
    }
    // Returns the view to the top of the new table.
    LoanSchedule->moveCursor(QTextCursor::Start);
    LoanSchedule->verticalScrollBar()->setValue(0);
    updateTableCommands();
}

void TLoanFm::updateTableCommands()
{
    // The print, PDF and export buttons follow whether a table exists; toolbarChanged lets the
    // shell ask canExport again.
    for (QPushButton *button : {btnPrint, btnPdf, btnExport})
        button->setEnabled(m_schedule.has_value());
    emit toolbarChanged();
}

bool TLoanFm::canExport() const
{
    return m_schedule.has_value();
}

bool TLoanFm::exportData()
{
    // Nothing is exported before a table has been computed.
    if (!m_schedule)
        return false;
    ScheduleSource source(*m_schedule);
    // The suggested file name lies in AppDir and bears the table's title.
    return Messages::check(exportWithDialog(source, QDir(AppDir).filePath(tr("按揭贷款还款表")), tr("按揭贷款还款表")));
}

// Callers must have a schedule, since m_schedule is read without a check.
bool TLoanFm::paintTable(QPrinter &printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Every character is placed on its own column, so the columns stand exactly.
    const QFont font = tableFonts(10).narrow;
    painter.setFont(font);
    const QFontMetricsF metrics(font, &printer);
    // Positions come from this column width and not from the font's advance of a wide character. A
    // narrow run is drawn as one string, relying on the fixed pitch, while each wide character is
    // drawn alone and moves two columns.
    const qreal column = metrics.horizontalAdvance(QLatin1Char('0'));
    const qreal lineHeight = metrics.lineSpacing();
    const qreal ascent = metrics.ascent();
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int perPage = std::max(1, int(page.height() / lineHeight));
    const QStringList lines = m_schedule->lines();
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0 && i % perPage == 0)
            printer.newPage();
        // y is the baseline, so the first line's tops touch the paint area's top.
        const qreal y = (i % perPage) * lineHeight + ascent;
        int columns = 0;
        for (const TextRun &run : textRuns(lines.at(i))) {
            if (!run.wide) {
                painter.drawText(QPointF(columns * column, y), run.text);
                columns += run.text.size();
                continue;
            }
            for (QChar c : run.text) {
                painter.drawText(QPointF(columns * column, y), QString(c));
                columns += 2;
            }
        }
    }
    return painter.end();
}

void TLoanFm::printTable()
{
    if (!m_schedule)
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("打印还款表"));
    // A cancelled dialog shows nothing; the message is shown only when painting fails.
    if (dialog.exec() == QDialog::Accepted && !paintTable(printer))
        Messages::error(tr("无法打印还款表。"));
}

bool TLoanFm::exportPdf()
{
    if (!m_schedule)
        return false;
    FileDialogs::Request request;
    request.kind = FileDialogs::Kind::Save;
    request.caption = tr("还款表导出到PDF...");
    request.fileName = QDir(AppDir).filePath(tr("按揭贷款还款表.pdf"));
    request.filters = {tr("PDF文件 (*.pdf)")};
    request.defaultSuffix = QStringLiteral("pdf");
    const FileDialogs::Result answer = FileDialogs::ask(request);
    // A cancelled dialog or an empty name ends without a message.
    if (!answer.accepted || answer.fileName.isEmpty())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(answer.fileName);
    printer.setDocName(tr("按揭贷款还款表"));
    // The error names the file with native separators.
    if (paintTable(printer))
        return true;
    Messages::error(tr("无法写入文件“%1”。").arg(QDir::toNativeSeparators(answer.fileName)));
    return false;
}

} // namespace brel
