/*
 * A three-page dialog imports the rows of a spreadsheet into one register. Page 0 maps each sheet
 * column to a field, page 1 shows every row's check verdict and lets the clerk choose which
 * duplicates to import and which unknown lookup texts to add, and page 2 shows the summary. run
 * picks a file, openFile reads it into m_sheet, check validates the mapping and calls
 * m_import.prepare, and runImport calls m_import.commit. ImportRowsModel reads m_import and
 * m_sheet by reference, filtered by verdict, and writes the clerk's choices straight back into
 * m_import. StepProgress gives reading, checking and committing the same progress window and turns
 * 取消 into a false return.
 */
#include "listings/ImportForm.h"

#include "ui_ImportForm.h"

#include "base/FileDialogs.h"
#include "base/Messages.h"
#include "base/ShownPath.h"
#include "datastore/Captions.h"
#include "datastore/Engine.h"
#include "datastore/LongWork.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QStandardPaths>

namespace brel {

namespace {

/// The progress window of a step that may run long, when the program has
/// one: it appears once the work is big enough to be seen, says how far it
/// has come and answers 取消.
class StepProgress {
public:
    /// big: whether the work is large enough for the window at all.
    StepProgress(QString wording, bool big) : m_wording(std::move(wording)), m_sign(big ? LongWork::sign() : nullptr)
    {
        // Every interval between window updates is measured on this clock, from the moment the
        // step begins.
        m_clock.start();
    }
    ~StepProgress()
    {
        // The window is hidden only if it was shown, so a small job that never called appear
        // leaves it alone.
        if (m_shown)
            m_sign->disappear();
    }
    StepProgress(const StepProgress &) = delete;
    StepProgress &operator=(const StepProgress &) = delete;

    /// false once 取消 was pressed.
    bool operator()(qint64 done, qint64 total)
    {
        // Without a sign (work too small, or no window available) the step runs to the end and is
        // never cancelled.
        if (!m_sign)
            return true;
        // The percentage is computed in qint64 before narrowing: 150 of 2000 gives 150*100/2000 =
        // 7. A total of 0 shows 0 instead of dividing by zero.
        const QString text = m_wording.arg(total > 0 ? int(done * 100 / total) : 0);
        // The first call shows the window at once and polls straight away, so 取消 can answer from
        // the first report on.
        if (!m_shown) {
            m_sign->appear(text);
            m_shown = true;
            m_last = m_clock.elapsed();
            return !m_sign->poll();
        }
        // Later calls repaint and poll at most once every LongWork::PollMs and return true in
        // between, so frequent reports cost little.
        if (m_clock.elapsed() - m_last < LongWork::PollMs)
            return true;
        m_last = m_clock.elapsed();
        m_sign->say(text);
        return !m_sign->poll();
    }

private:
    QString m_wording;
    BusySign *m_sign;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    bool m_shown = false;
};

/// Rows of a sheet above this many get the progress window.
constexpr int BigSheetRows = 2000;
/// Files above this size get the progress window while they are read.
constexpr qint64 BigFileBytes = 512 * 1024;

// The four fixed columns are 0 to 3. FieldColumns (4) is both their count and the model column of
// the first mapped sheet column, so model column 5 shows m_columns[1].
enum FixedColumn { RowNumberColumn, VerdictColumn, ChoiceColumn, NoteColumn, FieldColumns };

} // namespace

/// The rows of the sheet as the import sees them: verdict, the clerk's
/// choice for a duplicate, why, then the cells of the mapped columns, red
/// where a check failed.
class ImportRowsModel : public QAbstractTableModel {
public:
    // Holds references to the dialog's m_import and m_sheet; it only reads them after reset has
    // been called with a mapping.
    ImportRowsModel(RegisterImport &import, const SheetTable &sheet, QObject *parent)
        : QAbstractTableModel(parent), m_import(import), m_sheet(sheet)
    {
    }

    // show is the cbShow index: 0 shows every row, 1 ready rows, 2 duplicates and 3 refused rows.
    // With mapping {"A","","B"}, m_columns becomes {0,2}, because unmapped sheet columns get no
    // model column.
    void reset(const QStringList &mapping, int show)
    {
        beginResetModel();
        m_columns.clear();
        for (int i = 0; i < mapping.size(); ++i) {
            if (!mapping.at(i).isEmpty())
                m_columns.append(i);
        }
        m_mapping = mapping;
        m_shown.clear();
        for (int i = 0; i < m_import.rows().size(); ++i) {
            const ImportRow::Verdict v = m_import.verdict(i);
            if (show == 0 || (show == 1 && v == ImportRow::Verdict::Ready) ||
                (show == 2 && v == ImportRow::Verdict::Duplicate) || (show == 3 && v == ImportRow::Verdict::Refused))
                m_shown.append(i);
        }
        endResetModel();
    }
    // Used after bulk changes of the duplicate choices, so a single signal repaints the whole
    // table; the dialog's showCounts is connected to it as well.
    void changedAll() { emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1)); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_shown.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : FieldColumns + int(m_columns.size());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        switch (section) {
        case RowNumberColumn:
            return tr("行号");
        case VerdictColumn:
            return tr("检查结果");
        case ChoiceColumn:
            return tr("处理");
        case NoteColumn:
            return tr("说明");
        default:
            // Maps the section to a sheet column and then to its field name; value() yields empty
            // text for an index outside the lists.
            return columnCaption(m_import.table(), m_mapping.value(m_columns.value(section - FieldColumns)));
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        // Only duplicate rows get a checkbox in the choice column, and setData accepts nothing
        // else.
        if (index.column() == ChoiceColumn &&
            m_import.verdict(m_shown.at(index.row())) == ImportRow::Verdict::Duplicate)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        // m_shown turns the view row into the import row i; the same i indexes m_sheet.rows, since
        // the cells are read from there.
        const int i = m_shown.at(index.row());
        const ImportRow &row = m_import.rows().at(i);
        const ImportRow::Verdict verdict = m_import.verdict(i);
        const int column = index.column();
        if (column >= FieldColumns) {
            const int sheetColumn = m_columns.at(column - FieldColumns);
            const QString field = m_mapping.at(sheetColumn);
            QStringList problems;
            // The problems of a cell are the refusal notes for its field plus its unknown lookup
            // texts not marked to add; checking a lookup for adding clears its red mark.
            for (const ImportCellNote &note : row.refusals) {
                if (note.field == field)
                    problems << note.message;
            }
            for (int lookup : row.unknownLookups) {
                const UnknownLookup &u = m_import.unknownLookups().at(lookup);
                if (u.field == field && !u.add)
                    problems << tr("%1“%2”不在基础数据中").arg(columnCaption(m_import.table(), field), u.value);
            }
            // The cell shows the raw sheet text; value() gives empty text when that sheet row is
            // shorter than the header.
            if (role == Qt::DisplayRole)
                return m_sheet.rows.at(i).value(sheetColumn);
            if (role == Qt::ToolTipRole && !problems.isEmpty())
                return problems.join(QLatin1Char('\n'));
            if (role == Qt::BackgroundRole && !problems.isEmpty())
                return QColor(255, 200, 200);
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
            if (column == RowNumberColumn)
                return row.rowNumber;
            if (column == VerdictColumn)
                return verdict == ImportRow::Verdict::Ready       ? tr("可导入")
                       : verdict == ImportRow::Verdict::Duplicate ? tr("重复")
                                                                  : tr("拒绝");
            if (column == ChoiceColumn && verdict == ImportRow::Verdict::Duplicate)
                return row.importDuplicate ? tr("导入") : tr("跳过");
            // A refused row lists all its reasons joined by spaces; any other row shows
            // duplicateOf.
            if (column == NoteColumn)
                return verdict == ImportRow::Verdict::Refused ? m_import.refusalsOf(i).join(QLatin1Char(' '))
                                                              : row.duplicateOf;
            return {};
        case Qt::CheckStateRole:
            if (column == ChoiceColumn && verdict == ImportRow::Verdict::Duplicate)
                return row.importDuplicate ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::ToolTipRole:
            if (column == NoteColumn && verdict == ImportRow::Verdict::Refused)
                return m_import.refusalsOf(i).join(QLatin1Char('\n'));
            return {};
        case Qt::ForegroundRole:
            if (column == VerdictColumn && verdict == ImportRow::Verdict::Refused)
                return QColor(Qt::red);
            if (column == VerdictColumn && verdict == ImportRow::Verdict::Duplicate)
                return QColor(200, 100, 0);
            return {};
        default:
            return {};
        }
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || index.column() != ChoiceColumn)
            return false;
        // The choice goes straight into the import, and the dataChanged signal reaches showCounts,
        // so the counts follow each click.
        m_import.setImportDuplicate(m_shown.at(index.row()), value.toInt() == Qt::Checked);
        emit dataChanged(index, index);
        return true;
    }

private:
    // Texts are translated in TImportFm's context, so the model shares the dialog's translations.
    static QString tr(const char *text) { return TImportFm::tr(text); }

    RegisterImport &m_import;
    const SheetTable &m_sheet;
    QStringList m_mapping;
    QList<int> m_columns; ///< sheet columns shown, in order
    QList<int> m_shown;   ///< rows of the import shown, in order
};

TImportFm::TImportFm(Database &db, const QString &table, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TImportFm>()), m_db(db), m_table(table), m_import(db, table)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("ImportFm"));
    setWindowTitle(tr("导入数据 - %1").arg(tableCaption(table)));
    // The tables are named as their labels say, for screen readers.
    m_ui->twMapping->setAccessibleName(tr("表格各列导入到的项目"));
    m_ui->tvRows->setAccessibleName(tr("各行检查结果"));
    m_ui->twLookups->setAccessibleName(tr("不在基础数据中的文字"));
    // The model keeps references to m_import and m_sheet; m_sheet is only filled later by
    // openFile, before reset is first called.
    m_rows = new ImportRowsModel(m_import, m_sheet, this);
    m_ui->tvRows->setModel(m_rows);
    m_ui->tvRows->verticalHeader()->hide();
    m_ui->twMapping->setColumnCount(3);
    m_ui->twMapping->setHorizontalHeaderLabels({tr("表格中的列"), tr("第一行的内容"), tr("导入到")});
    m_ui->twMapping->horizontalHeader()->setStretchLastSection(true);
    m_ui->twMapping->verticalHeader()->hide();
    m_ui->twLookups->setColumnCount(3);
    m_ui->twLookups->setHorizontalHeaderLabels({tr("项目"), tr("文字"), tr("行数")});
    m_ui->twLookups->horizontalHeader()->setStretchLastSection(true);
    m_ui->twLookups->verticalHeader()->hide();
    connect(m_ui->btnNext, &QPushButton::clicked, this, &TImportFm::next);
    connect(m_ui->btnBack, &QPushButton::clicked, this, &TImportFm::back);
    connect(m_ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btnSaveReport, &QPushButton::clicked, this, &TImportFm::saveReport);
    connect(m_ui->btnImportAll, &QPushButton::clicked, this, [this] { setAllDuplicates(true); });
    connect(m_ui->btnSkipAll, &QPushButton::clicked, this, [this] { setAllDuplicates(false); });
    // A new filter rebuilds the shown rows from the mapping as it currently stands in the combo
    // boxes.
    connect(m_ui->cbShow, &QComboBox::currentIndexChanged, this, [this](int show) { m_rows->reset(mapping(), show); });
    connect(m_rows, &QAbstractItemModel::dataChanged, this, &TImportFm::showCounts);
    // Only column 0 carries the add checkbox. Toggling it can change row verdicts, so the rows are
    // filtered again and the counts recalculated. fillLookups blocks this signal while it fills
    // the table.
    connect(m_ui->twLookups, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() != 0)
            return;
        m_import.setAddLookup(item->row(), item->checkState() == Qt::Checked);
        m_rows->reset(mapping(), m_ui->cbShow->currentIndex());
        showCounts();
    });
    showPage(0);
}

TImportFm::~TImportFm() = default;

bool TImportFm::openFile(const QString &path)
{
    m_path = path;
    // Starts as a refusal with empty text so that it holds a value before the read.
    Result<SheetTable> read = Outcome::refused(QString());
    {
        StepProgress progress(tr("正在读取表格，已完成 %1%…"), QFileInfo(path).size() > BigFileBytes);
        // std::ref passes the progress object by reference, because StepProgress cannot be copied.
        read = SpreadsheetReader::read(path, std::ref(progress));
    }
    if (!read) {
        Messages::check(read);
        return false;
    }
    m_sheet = *read;
    m_ui->lbFile->setText(tr("文件：%1（%2 行数据）").arg(shownPath(path)).arg(m_sheet.rows.size()));
    fillMapping();
    showPage(0);
    return true;
}

void TImportFm::fillMapping()
{
    // A column whose proposed field is not in the list (findData returns -1) falls back to index
    // 0, which is "(不导入)".
    const QStringList proposed = RegisterImport::proposeMapping(m_table, m_sheet.header);
    const QList<ImportField> fields = RegisterImport::fields(m_table);
    m_ui->twMapping->setRowCount(int(m_sheet.header.size()));
    for (int i = 0; i < m_sheet.header.size(); ++i) {
        auto *caption = new QTableWidgetItem(m_sheet.header.at(i));
        caption->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_ui->twMapping->setItem(i, 0, caption);
        // The sample comes from the first data row; it is empty when the sheet has no rows.
        auto *sample = new QTableWidgetItem(m_sheet.rows.isEmpty() ? QString() : m_sheet.rows.first().value(i));
        sample->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_ui->twMapping->setItem(i, 1, sample);
        auto *box = new QComboBox(m_ui->twMapping);
        box->setObjectName(QStringLiteral("cbField%1").arg(i));
        box->setAccessibleName(tr("“%1”导入到").arg(m_sheet.header.at(i)));
        box->addItem(tr("（不导入）"), QString());
        for (const ImportField &field : fields)
            box->addItem(field.caption, field.name);
        box->setCurrentIndex(std::max(0, box->findData(proposed.value(i))));
        m_ui->twMapping->setCellWidget(i, 2, box);
    }
    m_ui->twMapping->resizeColumnsToContents();
}

// Returns one entry per sheet column, in header order: the chosen field name, or empty text for a
// column not imported.
QStringList TImportFm::mapping() const
{
    QStringList out;
    for (int i = 0; i < m_ui->twMapping->rowCount(); ++i) {
        auto *box = qobject_cast<QComboBox *>(m_ui->twMapping->cellWidget(i, 2));
        out << (box ? box->currentData().toString() : QString());
    }
    return out;
}

// Page 0 shows only Next and Cancel, page 1 shows Back, Import and Cancel, and page 2 shows only
// Close.
void TImportFm::showPage(int page)
{
    m_ui->pages->setCurrentIndex(page);
    m_ui->btnBack->setVisible(page == 1);
    m_ui->btnNext->setVisible(page < 2);
    m_ui->btnNext->setText(page == 0 ? tr("下一步(&N)") : tr("导入(&I)"));
    m_ui->btnClose->setText(page == 2 ? tr("关闭") : tr("取消"));
}

void TImportFm::next()
{
    if (m_ui->pages->currentIndex() == 0)
        check();
    else if (m_ui->pages->currentIndex() == 1)
        runImport();
}

void TImportFm::back()
{
    showPage(0);
}

// For example, two columns both mapped to the same field stop here with a warning, and so does a
// mapping with nothing chosen.
void TImportFm::check()
{
    const QStringList fields = mapping();
    QStringList chosen;
    for (const QString &field : fields) {
        if (field.isEmpty())
            continue;
        if (chosen.contains(field)) {
            Messages::warning(tr("“%1”被选了两次，每个项目只能对应表格的一列。").arg(columnCaption(m_table, field)));
            return;
        }
        chosen << field;
    }
    if (chosen.isEmpty()) {
        Messages::warning(tr("没有选择任何要导入的列。"));
        return;
    }
    // The mapping is remembered before prepare runs, so it is kept even when the check then fails.
    RegisterImport::rememberMapping(m_table, m_sheet.header, fields);
    Outcome checked;
    // An EngineError from prepare is reported and the dialog stays on page 0; the progress window
    // has already closed when the try block was left.
    try {
        StepProgress progress(tr("正在检查各行，已完成 %1%…"), m_sheet.rows.size() > BigSheetRows);
        checked = m_import.prepare(m_sheet, fields, std::ref(progress));
    } catch (const EngineError &e) {
        Messages::error(e.message());
        return;
    }
    if (!checked) {
        Messages::check(checked);
        return;
    }
    // Setting the index may not emit a signal when it is already 0, so the rows are reset
    // explicitly on the next line.
    m_ui->cbShow->setCurrentIndex(0);
    m_rows->reset(fields, 0);
    m_ui->tvRows->resizeColumnsToContents();
    // A long reason would push the cells off the window; its tooltip shows it whole.
    m_ui->tvRows->setColumnWidth(NoteColumn, std::min(m_ui->tvRows->columnWidth(NoteColumn), 320));
    fillLookups();
    showPage(1);
    showCounts();
}

void TImportFm::fillLookups()
{
    const QList<UnknownLookup> &unknown = m_import.unknownLookups();
    // Blocking the signals keeps the itemChanged handler from writing add flags back while the
    // rows are being created.
    const QSignalBlocker quiet(m_ui->twLookups);
    m_ui->twLookups->setRowCount(int(unknown.size()));
    const bool mayAdd = RegisterImport::mayAddLookups();
    for (int i = 0; i < unknown.size(); ++i) {
        auto *add = new QTableWidgetItem(columnCaption(m_table, unknown.at(i).field));
        // Without the right to add lookups the items are not checkable, so those texts stay
        // unknown and their rows stay refused.
        add->setFlags(mayAdd ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsEnabled);
        if (mayAdd)
            add->setCheckState(unknown.at(i).add ? Qt::Checked : Qt::Unchecked);
        m_ui->twLookups->setItem(i, 0, add);
        m_ui->twLookups->setItem(i, 1, new QTableWidgetItem(unknown.at(i).value));
        m_ui->twLookups->setItem(i, 2, new QTableWidgetItem(QString::number(unknown.at(i).rows)));
        for (int c = 1; c < 3; ++c)
            m_ui->twLookups->item(i, c)->setFlags(Qt::ItemIsEnabled);
    }
    m_ui->lbLookups->setText(mayAdd ? tr("不在基础数据中的文字（勾选的加入基础数据，未勾选的行被拒绝）(&L)：")
                                    : tr("不在基础数据中的文字（请管理员先加入基础数据，这些行被拒绝）(&L)："));
    m_ui->lbLookups->setVisible(!unknown.isEmpty());
    m_ui->twLookups->setVisible(!unknown.isEmpty());
    m_ui->twLookups->resizeColumnsToContents();
}

void TImportFm::showCounts()
{
    const RegisterImport::Tally t = m_import.tally();
    m_ui->lbCounts->setText(tr("共 %1 行：可导入 %2 行，重复 %3 行（其中选择导入 %4 行），被拒绝 %5 行。")
                                .arg(m_import.rows().size())
                                .arg(t.ready)
                                .arg(t.duplicates)
                                .arg(t.chosenDuplicates)
                                .arg(t.refused));
    // On page 1, Import is disabled while no row would be written; on the other pages Next stays
    // enabled.
    m_ui->btnNext->setEnabled(m_ui->pages->currentIndex() != 1 || t.toWrite() > 0);
}

void TImportFm::setAllDuplicates(bool import)
{
    for (int i = 0; i < m_import.rows().size(); ++i) {
        if (m_import.verdict(i) == ImportRow::Verdict::Duplicate)
            m_import.setImportDuplicate(i, import);
    }
    m_rows->changedAll();
    showCounts();
}

void TImportFm::runImport()
{
    // Nothing to write, such as when every duplicate is skipped and nothing else is ready, returns
    // before asking.
    const int writing = m_import.tally().toWrite();
    if (writing == 0)
        return;
    if (!Messages::askYesNo(tr("将向%1导入 %2 条记录，确定吗？").arg(tableCaption(m_table)).arg(writing)))
        return;
    Result<ImportSummary> done = Outcome::refused(QString());
    try {
        StepProgress progress(tr("正在导入，已完成 %1%…"), writing > BigSheetRows);
        done = m_import.commit(QFileInfo(m_path).fileName(), std::ref(progress));
    } catch (const EngineError &e) {
        Messages::error(tr("导入失败，没有写入任何记录。\n%1").arg(e.message()));
        return;
    }
    // A refusal with empty text is treated as a cancel from the progress window; any other refusal
    // is shown through Messages::check.
    if (!done) {
        if (done.message().isEmpty())
            Messages::information(tr("导入已取消，没有写入任何记录。"));
        else
            Messages::check(done);
        return;
    }
    // m_imported changes only on success, so importedCount stays 0 after a failed or cancelled
    // import.
    m_imported = done->imported;
    QString summary =
        tr("导入完成：导入 %1 条，跳过 %2 条，拒绝 %3 条。").arg(done->imported).arg(done->skipped).arg(done->refused);
    if (done->lookupsAdded > 0)
        summary += tr("\n基础数据中加入了 %1 项文字。").arg(done->lookupsAdded);
    m_ui->lbSummary->setText(summary);
    showPage(2);
}

void TImportFm::saveReport()
{
    QString folder = QFileInfo(m_path).absolutePath();
    const QString proposed =
        QDir(folder).filePath(QFileInfo(m_path).completeBaseName() + tr("-导入结果") + QStringLiteral(".csv"));
    const QString path =
        FileDialogs::getSaveFileName(tr("保存导入结果"), proposed, {tr("逗号分隔文件 (*.csv)")}, QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier file at
    // that path unchanged.
    if (!file.open(QIODevice::WriteOnly) || file.write(m_import.reportCsv()) < 0 || !file.commit())
        Messages::error(tr("导入结果无法保存到 %1：%2").arg(shownPath(path), file.errorString()));
}

int TImportFm::run(Database &db, const QString &table, QWidget *parent)
{
    // When no documents folder is known, the home folder is offered.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString path = FileDialogs::getOpenFileName(
        tr("选择要导入的表格"), folder,
        {tr("表格文件 (*.xlsx *.csv)"), tr("工作簿 (*.xlsx)"), tr("逗号分隔文件 (*.csv)")});
    if (path.isEmpty())
        return 0;
    TImportFm form(db, table, parent);
    // When the file cannot be read, the dialog is never shown and the result is 0.
    if (!form.openFile(path))
        return 0;
    form.exec();
    // The count of rows written, or 0 when the dialog was closed without importing.
    return form.importedCount();
}

} // namespace brel
