/*
 * Shows a DataSource's data set as a read-only or editable row table through a DataGridModel, with
 * a footer strip painted under the columns. Row movement is synchronised both ways:
 * onCurrentChanged moves the data set when the clerk moves, and followDataSet moves the view when
 * the data set scrolls, each guarded by m_syncing against the echo from the other side.
 * updateGeometries reserves the footer's strip as a bottom viewport margin and tells the model and
 * data set how many rows a screen holds. Column widths are kept in m_widths so hidden columns come
 * back at their last size, and that state feeds layout saving, copying and export.
 */
#include "components/widgets/DataGrid.h"

#include "base/Messages.h"
#include "components/DataSetExport.h"
#include "components/GridExport.h"
#include "components/SettingsStore.h"
#include "datastore/LongWork.h"
#include "datastore/OperationLog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QWidgetAction>

namespace brel {

namespace {
// Rows a data set reads per trip at the least, however small the grid.
constexpr int MinReadAhead = 16;
} // namespace

// ------------------------------------------------------------- GridFooter

/// The footer row under the grid's columns.
class GridFooter : public QWidget {
public:
    // One footer cell; textOf prefers function, then countPattern, then text, and each DataGrid
    // setter fills only one of them.
    struct Cell {
        QString text;
        QString countPattern;
        std::function<QString()> function;
    };

    explicit GridFooter(DataGrid *grid) : QWidget(grid), m_grid(grid) {}

    // Unlike painting, this lets an EngineError from the function or the row count reach the
    // caller. A column without a cell gives an empty string; pattern "%1 rows" with 250 rows gives
    // "250 rows", every %1 being replaced.
    QString textOf(int column) const
    {
        const auto it = cells.constFind(column);
        if (it == cells.cend())
            return {};
        if (it->function)
            return it->function();
        if (!it->countPattern.isEmpty())
            return QString(it->countPattern)
                .replace(QLatin1String("%1"), QString::number(m_grid->m_model->totalRowCount()));
        return it->text;
    }

    /// Asks the functions and the count again (the rows or the cells changed).
    void retry()
    {
        // Clearing the flag lets the next paint ask the functions and the count again; update()
        // schedules that paint.
        m_failed = false;
        update();
    }

    // Only the height matters (font height plus 8); updateGeometries sets the real width and
    // position.
    QSize sizeHint() const override { return {100, fontMetrics().height() + 8}; }

    QHash<int, Cell> cells;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        const QHeaderView *header = m_grid->horizontalHeader();
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            // Taken from the header's viewport position, so the cell follows horizontal scrolling
            // and moved sections; y starts at 1, below the top line.
            const QRect cell(header->sectionViewportPosition(column), 1, header->sectionSize(column), height() - 1);
            // Sections wholly outside the strip are skipped.
            if (cell.right() < 0 || cell.left() > width())
                continue;
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(cell.topRight(), cell.bottomRight());
            const QString text = shownText(column);
            if (!text.isEmpty()) {
                p.setPen(palette().color(QPalette::WindowText));
                p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
            }
        }
    }

private:
    // Painting must not unwind: a function or count the engine cannot
    // answer leaves its cell empty, is reported once after the paint, and
    // is not asked again until the rows change.
    QString shownText(int column)
    {
        // A column without a cell yields a default Cell, which the next test returns as empty
        // text.
        const Cell cell = cells.value(column);
        if (!cell.function && cell.countPattern.isEmpty())
            return cell.text;
        // After one failure every function and count cell stays blank until retry().
        if (m_failed)
            return {};
        try {
            return textOf(column);
        } catch (const EngineError &e) {
            // The flag is set before reporting, so a paint that runs again before retry() reports
            // nothing more.
            m_failed = true;
            Messages::errorLater(e.message());
            return {};
        }
    }

    DataGrid *m_grid;
    bool m_failed = false;
};

// --------------------------------------------------------------- DataGrid

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent), m_model(new DataGridModel(this)), m_header(new GridHeader(this)),
      m_footer(new GridFooter(this))
{
    setHorizontalHeader(m_header);
    setVerticalHeader(new GridRowHeader(this));
    setModel(m_model);
    // Whole rows are selected, several at once; nothing is editable until setEditable(true).
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Header clicks go to clickHeader, which only marks and emits sortRequested; the view never
    // sorts the model itself.
    setSortingEnabled(false);
    setWordWrap(false);
    // Fixed row heights: the view never measures rows it does not show.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The same default section size is what updateGeometries divides the viewport height by to
    // count rows per screen.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Hidden until setFooterVisible(true); footerHeight() is 0 meanwhile, so no margin is
    // reserved.
    m_footer->hide();

    // Refused edits are reported at once, while read failures go through errorLater.
    connect(m_model, &DataGridModel::editRefused, this, [](const QString &message) { Messages::error(message); });
    connect(m_model, &DataGridModel::readFailed, this, [](const QString &message) { Messages::errorLater(message); });
    connect(m_header, &QHeaderView::sectionClicked, this, &DataGrid::clickHeader);
    connect(m_header, &GridHeader::filterButtonClicked, this, &DataGrid::showFilterMenu);
    // The footer's cells follow the header's sections, so it repaints when they are resized or
    // moved.
    connect(m_header, &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    connect(m_header, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    // Size 0 (a section being hidden) is ignored so m_widths keeps the last shown width; columns
    // beyond m_widths, as before setColumns, are ignored too.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (size > 0 && column < m_widths.size())
            m_widths[column] = size;
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &DataGrid::onCurrentChanged);
    // After a reset the view goes back to the data set's current record, and the footer may ask
    // its functions again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        followDataSet();
        m_footer->retry();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, m_footer, &GridFooter::retry);
    // A deferred count adds its rows after the first paint.
    connect(m_model, &QAbstractItemModel::rowsInserted, m_footer, &GridFooter::retry);
    connect(m_model, &QAbstractItemModel::rowsRemoved, m_footer, &GridFooter::retry);
    // A double click on empty space gives an invalid index and emits nothing.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit rowDoubleClicked(index.row());
    });
}

DataGrid::~DataGrid()
{
    if (!m_layoutKey.isEmpty())
        saveLayout();
}

DataSet *DataGrid::dataSet() const
{
    // m_source is a QPointer, so a destroyed source gives nullptr here.
    return m_source ? m_source->dataSet() : nullptr;
}

void DataGrid::setDataSource(DataSource *source)
{
    // Drops the link to the previous source, so it can no longer rebind this grid.
    disconnect(m_sourceLink);
    m_source = source;
    if (source)
        m_sourceLink = connect(source, &DataSource::dataSetChanged, this, &DataGrid::bindDataSet);
    bindDataSet();
}

void DataGrid::bindDataSet()
{
    // Links are dropped and remade on every call, even for the same set, so none are doubled.
    for (const auto &c : m_setLinks)
        disconnect(c);
    m_setLinks.clear();
    DataSet *ds = dataSet();
    // Filters and filter marks are reset only when the set really changes; rebinding the same set
    // keeps them.
    if (ds != m_boundSet) {
        m_filters.clearAll();
        forgetFilterFields();
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_header->setFiltered(c, false);
    }
    m_boundSet = ds;
    if (ds) {
        m_setLinks << connect(ds, &DataSet::afterScroll, this, &DataGrid::followDataSet)
                   << connect(ds, &DataSet::afterOpen, this, &DataGrid::onAfterOpen);
    }
    m_model->setDataSet(ds);
}

void DataGrid::setColumns(const GridColumns &columns)
{
    // The model takes the columns first, so the view has those columns before widths and
    // visibility are set.
    m_model->setColumns(columns);
    m_widths.resize(columns.size());
    for (int i = 0; i < columns.size(); ++i) {
        // A width of 0 or less falls back to 80 pixels.
        m_widths[i] = columns.at(i).width > 0 ? columns.at(i).width : 80;
        setColumnWidth(i, m_widths.at(i));
        setColumnHidden(i, !columns.at(i).visible);
    }
}

void DataGrid::setEditable(bool editable)
{
    m_model->setEditable(editable);
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

int DataGrid::columnOfCaption(const QString &caption) const
{
    for (int i = 0; i < columns().size(); ++i)
        if (columns().at(i).caption == caption)
            return i;
    return -1;
}

void DataGrid::showColumnsOfTag(int tag)
{
    // Each column is shown exactly when its tag matches: tags 1, 2, 1 with tag 1 show columns 0
    // and 2.
    for (int i = 0; i < columns().size(); ++i)
        setColumnVisible(i, columns().at(i).tag == tag);
}

void DataGrid::showAllColumns()
{
    for (int i = 0; i < columns().size(); ++i)
        setColumnVisible(i, true);
}

void DataGrid::setColumnVisible(int column, bool visible)
{
    // Out-of-range or unchanged columns return early, so a repeated hide cannot overwrite the
    // remembered width.
    if (column < 0 || column >= columns().size() || visible == !isColumnHidden(column))
        return;
    // The width is saved before hiding, because a hidden section's size reads as 0.
    if (!visible && columnWidth(column) > 0)
        m_widths[column] = columnWidth(column);
    setColumnHidden(column, !visible);
    m_model->setColumnShown(column, visible);
    // A reshown column at width 0 gets its remembered width, or 80 if m_widths has no entry.
    if (visible && columnWidth(column) <= 0)
        setColumnWidth(column, m_widths.value(column, 80));
    m_footer->update();
}

QList<int> DataGrid::columnsInShownOrder() const
{
    QList<int> out;
    // Visual position v is mapped to its logical column.
    for (int v = 0; v < m_header->count(); ++v)
        out << m_header->logicalIndex(v);
    return out;
}

// ---------------------------------------------------------------- Sorting

void DataGrid::setSortMark(int column, SortMark mark)
{
    m_header->setSortMark(column, mark);
}

int DataGrid::sortedColumn() const
{
    // Shown order, not logical order, decides which marked column comes first.
    for (int column : columnsInShownOrder())
        if (sortMark(column) != SortMark::None)
            return column;
    return -1;
}

void DataGrid::clickHeader(int column)
{
    if (column < 0 || column >= columns().size())
        return;
    const SortMark mark = nextSortMark(sortMark(column));
    setSortMark(column, mark);
    // A Descending mark asks for DescendingOrder and any other mark for AscendingOrder; re-running
    // the statement is left to the receiver.
    emit sortRequested(columns().at(column).field,
                       mark == SortMark::Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// ----------------------------------------------------------------- Footer

int DataGrid::footerHeight() const
{
    // isVisibleTo(this) answers correctly even before the grid itself is shown.
    return m_footer->isVisibleTo(this) ? m_footer->sizeHint().height() : 0;
}

void DataGrid::setFooterVisible(bool visible)
{
    m_footer->setVisible(visible);
    // Recomputes the viewport margin, so the footer's strip is reserved or released at once.
    updateGeometries();
}

bool DataGrid::isFooterVisible() const
{
    return m_footer->isVisibleTo(this);
}

void DataGrid::setFooterText(int column, const QString &text)
{
    // Replaces the whole cell, so any earlier function or pattern is dropped.
    m_footer->cells[column] = {text, {}, {}};
    m_footer->retry();
}

void DataGrid::setFooterRowCount(int column, const QString &pattern)
{
    // An empty pattern becomes "%1", showing the bare count.
    m_footer->cells[column] = {{}, pattern.isEmpty() ? QStringLiteral("%1") : pattern, {}};
    m_footer->retry();
}

void DataGrid::setFooterFunction(int column, std::function<QString()> text)
{
    m_footer->cells[column] = {{}, {}, std::move(text)};
    m_footer->retry();
}

QString DataGrid::footerText(int column) const
{
    return m_footer->textOf(column);
}

void DataGrid::updateGeometries()
{
    // QTableView sets the viewport margins itself (header sizes); the
    // footer's strip is taken off the bottom afterwards.
    if (m_inGeometry)
        return;
    // setViewportMargins and setGeometry can call back into updateGeometries; the flag stops that
    // recursion.
    m_inGeometry = true;
    QTableView::updateGeometries();
    // A deferred count needs to know only that a screenful of rows exists,
    // and the data set reads a screenful per trip to the engine.
    const int screenRows = viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) + 2;
    if (m_model->isCountDeferred())
        m_model->setProbeRows(screenRows);
    // A 100 px viewport gives 4 + 2 = 6 rows, raised to MinReadAhead, 16.
    if (DataSet *ds = dataSet())
        ds->setReadAhead(std::max(screenRows, MinReadAhead));
    const int fh = footerHeight();
    const QMargins m = viewportMargins();
    // Margins are set only when they differ, since setting them triggers another layout pass.
    if (m.bottom() != fh)
        setViewportMargins(m.left(), m.top(), m.right(), fh);
    if (fh > 0) {
        const QRect vp = viewport()->geometry();
        // The footer sits just below the viewport with the same left edge and width, so
        // sectionViewportPosition lines its cells up with the columns.
        m_footer->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), fh);
        // The row header scrolls with the viewport and must end where it ends.
        if (!verticalHeader()->isHidden()) {
            const QRect vh = verticalHeader()->geometry();
            verticalHeader()->setGeometry(vh.left(), vp.top(), vh.width(), vp.height());
        }
        // The scroll range was worked out for the taller viewport.
        const int rows = m_model->rowCount();
        const int rowHeight = verticalHeader()->defaultSectionSize();
        if (verticalScrollMode() == QAbstractItemView::ScrollPerItem && rowHeight > 0) {
            // For example, 100 rows in a 440 px viewport with 22 px rows: fit 20, range 0 to 80,
            // page step 20.
            const int fit = std::max(1, viewport()->height() / rowHeight);
            verticalScrollBar()->setRange(0, std::max(0, rows - fit));
            verticalScrollBar()->setPageStep(fit);
        } else {
            // In per-pixel mode the range is the rows' total height minus the viewport height.
            verticalScrollBar()->setRange(0, std::max(0, verticalHeader()->length() - viewport()->height()));
        }
    }
    m_inGeometry = false;
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Only horizontal scrolling moves the footer's cells.
    if (dx != 0)
        m_footer->update();
}

// ------------------------------------------------------------------- Rows

QList<int> DataGrid::selectedRowNumbers() const
{
    QList<int> out;
    QSet<int> seen;
    // The QSet drops rows covered by more than one range while keeping the order in which the
    // ranges come.
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r) {
            if (!seen.contains(r)) {
                seen.insert(r);
                out << r;
            }
        }
    }
    return out;
}

int DataGrid::currentRowNumber() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void DataGrid::followDataSet()
{
    // Set while onCurrentChanged moves the data set, whose afterScroll would otherwise echo back
    // here.
    if (m_syncing)
        return;
    DataSet *ds = dataSet();
    if (!ds || !ds->isActive())
        return;
    const int row = ds->recNo();
    // A record outside the rows the model has leaves the view unchanged.
    if (row < 0 || row >= m_model->rowCount())
        return;
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    // Keeps the current column if it is shown; otherwise takes the first shown column in visual
    // order, or 0 when all are hidden.
    if (column < 0 || isColumnHidden(column)) {
        const QList<int> order = columnsInShownOrder();
        column = 0;
        for (int c : order) {
            if (!isColumnHidden(c)) {
                column = c;
                break;
            }
        }
    }
    // Nothing happens when the view is already on that row, so no signal is emitted.
    if (currentIndex().row() == row)
        return;
    m_syncing = true;
    const QModelIndex index = m_model->index(row, column);
    // The selection is replaced by just this row.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    m_syncing = false;
    emit currentRowChanged(row);
}

void DataGrid::onCurrentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Column-only moves and moves made by followDataSet do not touch the data set.
    if (m_syncing || !current.isValid() || current.row() == previous.row())
        return;
    DataSet *ds = dataSet();
    if (ds && ds->isActive() && ds->recNo() != current.row()) {
        m_syncing = true;
        try {
            // The last row of a large result (Ctrl+End) is a statement of its own.
            LongWork work(ds->database());
            // LongWork wraps the move; a cancel is recognised below and not reported.
            ds->moveTo(current.row());
        } catch (const EngineError &e) {
            m_syncing = false;
            if (!LongWork::isCancel(e))
                Messages::error(e.message());
            // On failure the view goes back to the record the data set is actually on.
            followDataSet();
            return;
        }
        m_syncing = false;
        // The move can fail without throwing, leaving recNo where it was.
        if (ds->recNo() != current.row()) {
            // A check refused to post the record being edited: stay on it.
            followDataSet();
            return;
        }
    }
    emit currentRowChanged(current.row());
}

// ------------------------------------------------------------------- Copy

QString DataGrid::copyText() const
{
    const QList<int> rows = selectedRowNumbers();
    // A cell, as the clerk points at it; whole rows when several are chosen.
    if (rows.size() < 2) {
        const QModelIndex current = currentIndex();
        return current.isValid() ? m_model->cellText(current.row(), current.column()) : QString();
    }
    QList<int> shown;
    for (int column : columnsInShownOrder())
        if (!isColumnHidden(column))
            shown << column;
    QList<int> ordered = rows;
    // Rows are copied in ascending order, whatever order they were selected in.
    std::sort(ordered.begin(), ordered.end());
    QStringList lines;
    for (int row : std::as_const(ordered)) {
        QStringList cells;
        for (int column : std::as_const(shown)) {
            QString text = m_model->cellText(row, column);
            // A tab or line break inside a cell would split it on pasting.
            text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            cells << text;
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    // Lines are joined without a trailing newline.
    return lines.join(QLatin1Char('\n'));
}

void DataGrid::copySelection()
{
    QString text;
    try {
        // cellText may throw EngineError; on failure the clipboard is left untouched.
        text = copyText();
    } catch (const EngineError &e) {
        Messages::error(e.message());
        return;
    }
    QGuiApplication::clipboard()->setText(text);
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    // QKeySequence::Copy matches the platform's copy keys; all other keys keep the view's default
    // handling.
    if (event == QKeySequence::Copy) {
        copySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// ----------------------------------------------------------------- Export

std::unique_ptr<TableSource> DataGrid::exportSource() const
{
    GridColumns shown;
    QVector<int> logical;
    for (int column : columnsInShownOrder()) {
        if (isColumnHidden(column))
            continue;
        shown << columns().at(column);
        // logical maps each export column back to its grid column for the hook.
        logical << column;
    }
    DataSetTableSource::CellHook hook;
    QVector<bool> hookColumns;
    if (m_model->cellHook()) {
        const DataGridModel::CellHook gridHook = m_model->cellHook();
        // The export calls the hook with its own column index, translated here to the grid's
        // logical column; the colour is discarded.
        hook = [gridHook, logical](int row, int column, QString &text) {
            QColor unused;
            gridHook(row, logical.at(column), unused, text);
        };
        // A file has no colours: only the columns whose text the hook may change need it.
        if (const DataGridModel::ChangesText &changes = m_model->hookChangesText())
            for (int column : logical)
                hookColumns << changes(column);
    }
    return std::make_unique<DataSetTableSource>(dataSet(), shown, hook, hookColumns);
}

bool DataGrid::exportWithDialog(const QString &proposedPath, const QString &title)
{
    const auto target = askExportTarget(proposedPath);
    // A cancelled dialog returns false without any message.
    if (!target)
        return false;
    Outcome written;
    try {
        // With no data set, LongWork gets a null database.
        LongWork work(dataSet() ? dataSet()->database() : nullptr, tr("正在导出，请稍候…"));
        auto source = exportSource();
        written = exportToFile(target->format, *source, target->path, title);
        // A failure after the clerk cancelled becomes a refusal with no text, as an engine cancel
        // does below.
        if (!written && work.cancelled())
            written = Outcome::refused({});
    } catch (const EngineError &e) {
        written = Outcome::refused(LongWork::isCancel(e) ? QString() : e.message());
    }
    return Messages::check(written);
}

// ----------------------------------------------------------------- Layout

void DataGrid::setLayoutKey(const QString &name)
{
    // Only stores the key; restoreLayout must be called to apply a saved layout.
    m_layoutKey = name;
}

GridLayoutState DataGrid::layoutState() const
{
    GridLayoutState out;
    for (int column : columnsInShownOrder()) {
        const GridColumn &c = columns().at(column);
        ColumnLayout l;
        // Columns are named by field, or by caption when they have none; applyLayoutState matches
        // by the same name.
        l.name = c.field.isEmpty() ? c.caption : c.field;
        l.visible = !isColumnHidden(column);
        // A hidden or zero-width column stores its remembered width, falling back to the declared
        // width.
        l.width = l.visible && columnWidth(column) > 0 ? columnWidth(column) : m_widths.value(column, c.width);
        out << l;
    }
    return out;
}

void DataGrid::applyLayoutState(const GridLayoutState &saved)
{
    // The saved state is merged with the current layout by mergeGridLayout, and the merged entries
    // are applied in order.
    const GridLayoutState merged = mergeGridLayout(saved, layoutState());
    QHash<QString, int> logical;
    for (int i = 0; i < columns().size(); ++i)
        logical.insert(columns().at(i).field.isEmpty() ? columns().at(i).caption : columns().at(i).field, i);
    for (int v = 0; v < merged.size(); ++v) {
        const int column = logical.value(merged.at(v).name, -1);
        if (column < 0)
            continue;
        // Each entry is moved to position v in turn, so earlier entries are already placed when
        // later ones move; unknown names were skipped above.
        m_header->moveSection(m_header->visualIndex(column), v);
        // A width of 0 or less keeps the current width.
        if (merged.at(v).width > 0) {
            m_widths[column] = merged.at(v).width;
            setColumnWidth(column, merged.at(v).width);
        }
        setColumnHidden(column, !merged.at(v).visible);
        m_model->setColumnShown(column, merged.at(v).visible);
    }
    m_footer->update();
}

void DataGrid::saveLayout() const
{
    if (m_layoutKey.isEmpty())
        return;
    auto settings = openSettings();
    saveGridLayout(*settings, settingsKey(m_layoutKey), layoutState());
}

void DataGrid::restoreLayout()
{
    if (m_layoutKey.isEmpty())
        return;
    auto settings = openSettings();
    const GridLayoutState saved = loadGridLayout(*settings, settingsKey(m_layoutKey));
    // With nothing saved under the key, the current layout is left as it is.
    if (!saved.isEmpty())
        applyLayoutState(saved);
}

} // namespace brel
