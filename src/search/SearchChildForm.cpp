/*
 * Builds the common search window: a designer form, two read-only-or-editable data sets with their
 * grids, a pop-up menu and the filter boxes. A search flows through BuildWhere, sortOfGrid and
 * RunSearch into openSearch, which pushes the statement onto m_history and, if opening fails or is
 * cancelled, puts back the previous history and the rows shown before. Replays and header re-sorts
 * reuse the history's current statement. While m_opening is set, rememberCurrentRow leaves the
 * history alone. The footer count is cached per statement without its order and per change stamp
 * of the database. Print items hand the printable selected Ids through a static list that is
 * filled only while the print command runs.
 */
#include "search/SearchChildForm.h"

#include "ui_SearchChildForm.h"

#include "base/Messages.h"
#include "components/GridColumn.h"
#include "components/widgets/DataBoxes.h"
#include "components/widgets/DataGrid.h"
#include "datastore/DataModule.h"
#include "datastore/FieldValue.h"
#include "datastore/Globalvar.h"
#include "datastore/ListingState.h"
#include "datastore/LongWork.h"
#include "datastore/OperationLog.h"
#include "datastore/RegisterCounts.h"
#include "datastore/Rights.h"
#include "datastore/SqlText.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSet>
#include <QVBoxLayout>

namespace brel {

namespace {

// One list shared by every window: printSheet fills it for the length of a print command, and the
// destructor empties it too.
QStringList &heldSheetIds()
{
    static QStringList ids;
    return ids;
}

/// The statement without its order: what is counted and compared.
Sql unordered(Sql sql)
{
    // Two statements that differ only in ORDER BY count the same rows, so currentCount caches and
    // compares them in this form; the parameter is a copy, so the caller's statement keeps its
    // order.
    sql.orderBy.clear();
    return sql;
}

} // namespace

const QStringList &TSearchChildFm::sheetIds()
{
    return heldSheetIds();
}

// The designer form is set up on an inner widget placed in a zero-margin layout; the member
// pointers below are copies of the form's widgets, so descendants reach them directly.
TSearchChildFm::TSearchChildFm(QWidget *parent) : TChildFm(parent), m_ui(new Ui::TSearchChildFm)
{
    setObjectName(QStringLiteral("SearchChildFm"));
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("pnBody"));
    m_ui->setupUi(body);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);

    rgArea = m_ui->rgArea;
    rgAreaButtons = new QButtonGroup(this);
    rbLRRQ = m_ui->rbLRRQ;
    edLRRQ = m_ui->edLRRQ;
    rbSJH = m_ui->rbSJH;
    edSJH = m_ui->edSJH;
    btnStart = m_ui->btnStart;
    btnAdvance = m_ui->btnAdvance;
    dgSearch = m_ui->dgSearch;
    pnMatch = m_ui->pnMatch;
    btnShowMatch = m_ui->btnShowMatch;
    CheckListBox = m_ui->CheckListBox;
    btnMatch = m_ui->btnMatch;
    cbRanked = m_ui->cbRanked;
    cbAllStates = m_ui->cbAllStates;
    dgMatch = m_ui->dgMatch;
    // Wide enough for a yyyy-MM-dd text plus 40 pixels; the receipt box gets the same width so
    // both boxes line up.
    edLRRQ->setFixedWidth(edLRRQ->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 40);
    edSJH->setFixedWidth(edLRRQ->width());

    QSearch = new DataSet(dataModule()->DbBase, this);
    QSearch->setObjectName(QStringLiteral("QSearch"));
    dsSearch = new DataSource(this);
    dsSearch->setDataSet(QSearch);
    QMatch = new DataSet(dataModule()->DbBase, this);
    QMatch->setObjectName(QStringLiteral("QMatch"));
    // Matched rows are looked at and handed over, never written here.
    QMatch->setReadOnly(true);
    dsMatch = new DataSource(this);
    dsMatch->setDataSet(QMatch);
    // A newly opened statement may place its fields at other indexes, so the cell plan of that
    // grid is rebuilt on its next use; index 0 is the search grid, 1 the match grid.
    connect(QSearch, &DataSet::afterOpen, this, [this] { m_plans[0].valid = false; });
    connect(QMatch, &DataSet::afterOpen, this, [this] { m_plans[1].valid = false; });
    // A row written or read again may have another state.
    connect(QSearch, &DataSet::dataChanged, this, [this] { m_plans[0].colourRow = -1; });
    connect(QMatch, &DataSet::dataChanged, this, [this] { m_plans[1].colourRow = -1; });

    dgSearch->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dgSearch->setSelectionBehavior(QAbstractItemView::SelectRows);
    dgSearch->setFooterVisible(true);
    // A large result shows at once; its rows grow to the count right after.
    dgSearch->setDeferredRowCount(true);
    dgSearch->setAccessibleName(tr("查询结果"));
    dgMatch->setSelectionBehavior(QAbstractItemView::SelectRows);
    dgMatch->setFooterVisible(true);
    dgMatch->setAccessibleName(tr("配对结果"));

    // The criteria list flows left to right and wraps, fixed at three text lines plus 16 pixels.
    CheckListBox->setFlow(QListView::LeftToRight);
    CheckListBox->setWrapping(true);
    CheckListBox->setResizeMode(QListView::Adjust);
    CheckListBox->setFixedHeight(CheckListBox->fontMetrics().height() * 3 + 16);

    buildMenu();
    wireControls();
    setMatchPanelOpen(false);
    setFirstControl(edLRRQ);
}

TSearchChildFm::~TSearchChildFm()
{
    // Grids first: they save their layouts while their data sets exist.
    dgSearch->clearFilters();
    delete dgSearch;
    delete dgMatch;
    // The Ids list is static, so it is emptied here as well as after each print command.
    heldSheetIds().clear();
    delete m_ui;
}

QList<QPair<QAction *, DataNavigator::Button>> TSearchChildFm::navigatorItems() const
{
    // Each pop-up item is connected in buildMenu to emit navigatorPressed with its button and
    // GridSide::Search, so the listener acts on the search rows.
    return {{pAdd, DataNavigator::Insert},     {pEdit, DataNavigator::Edit},     {pDel, DataNavigator::Delete},
            {pSave, DataNavigator::Post},      {pCancel, DataNavigator::Cancel}, {pFirst, DataNavigator::First},
            {pPrev, DataNavigator::Prior},     {pNext, DataNavigator::Next},     {pLast, DataNavigator::Last},
            {pRefresh, DataNavigator::Refresh}};
}

void TSearchChildFm::buildMenu()
{
    pmRecord = new QMenu(this);
    pmRecord->setObjectName(QStringLiteral("pmRecord"));
    // Adds an action to pmRecord in menu order and gives it an object name.
    auto item = [this](const char *name, const QString &caption) {
        QAction *a = pmRecord->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    pSimple = item("pSimple", tr("显示主要信息"));
    pDetail = item("pDetail", tr("显示详细信息"));
    pSimple->setCheckable(true);
    pDetail->setCheckable(true);
    pmRecord->addSeparator();
    // The cells as they are shown, as Ctrl+C copies them.
    pCopy = item("pCopy", tr("复制"));
    pCopy->setShortcut(QKeySequence::Copy);
    pCopy->setShortcutContext(Qt::WidgetShortcut);
    pmRecord->addSeparator();
    pAdd = item("pAdd", tr("新添"));
    pEdit = item("pEdit", tr("修改"));
    pDel = item("pDel", tr("删除"));
    pSave = item("pSave", tr("保存"));
    pCancel = item("pCancel", tr("取消"));
    pmRecord->addSeparator();
    pFirst = item("pFirst", tr("首条"));
    pPrev = item("pPrev", tr("上一条"));
    pNext = item("pNext", tr("下一条"));
    pLast = item("pLast", tr("末条"));
    pRefresh = item("pRefresh", tr("刷新"));
    pmRecord->addSeparator();
    pPrintRelease = item("pPrintRelease", tr("打印信息公告"));
    pPrintReturn = item("pPrintReturn", tr("打印回执"));
    pPrintSave = item("pPrintSave", tr("打印存档"));

    connect(pSimple, &QAction::triggered, this, &TSearchChildFm::showSimpleView);
    connect(pDetail, &QAction::triggered, this, &TSearchChildFm::showDetailedView);
    connect(pCopy, &QAction::triggered, dgSearch, &DataGrid::copySelection);
    for (const auto &[action, button] : navigatorItems()) {
        connect(action, &QAction::triggered, this,
                [this, button = button] { emit navigatorPressed(button, GridSide::Search); });
    }
    // Index 0, 1 and 2 map to the release, receipt and archive commands; the lambda reads
    // m_printCommands when triggered, so later setPrintCommands calls take effect. Items stay
    // hidden until a command is given.
    for (int i = 0; i < 3; ++i) {
        QAction *a = i == 0 ? pPrintRelease : i == 1 ? pPrintReturn : pPrintSave;
        connect(a, &QAction::triggered, this, [this, i] { printSheet(m_printCommands[i]); });
        a->setVisible(false);
    }

    dgSearch->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request gives viewport coordinates, mapped to global ones for the popup.
    connect(dgSearch, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmRecord->popup(dgSearch->viewport()->mapToGlobal(at)); });
}

void TSearchChildFm::wireControls()
{
    connect(btnStart, &QPushButton::clicked, this, &TSearchChildFm::startSearch);
    connect(btnAdvance, &QPushButton::clicked, this, [this] { OpenAdvanceSearch(); });
    connect(btnMatch, &QPushButton::clicked, this, &TSearchChildFm::RunMatch);
    connect(btnShowMatch, &QToolButton::toggled, this, &TSearchChildFm::setMatchPanelOpen);
    connect(cbRanked, &QCheckBox::toggled, this, &TSearchChildFm::rankingToggled);
    // Clicking a radio button takes the focus into its box; typing into a box
    // selects its radio button.
    connect(rbLRRQ, &QRadioButton::clicked, edLRRQ, [this] { edLRRQ->setFocus(); });
    connect(rbSJH, &QRadioButton::clicked, edSJH, [this] { edSJH->setFocus(); });
    connect(edLRRQ, &QLineEdit::textEdited, rbLRRQ, [this] { rbLRRQ->setChecked(true); });
    connect(edSJH, &QLineEdit::textEdited, rbSJH, [this] { rbSJH->setChecked(true); });

    connect(dgSearch, &DataGrid::sortRequested, this, &TSearchChildFm::onSortRequested);
    connect(dgSearch, &DataGrid::currentRowChanged, this, &TSearchChildFm::rememberCurrentRow);
    connect(dgSearch, &DataGrid::rowDoubleClicked, this, [this] { doubleClicked(false); });
    connect(dgMatch, &DataGrid::rowDoubleClicked, this, [this] { doubleClicked(true); });
    // Cell drawing of both grids goes through the one hook, told which grid
    // it draws; it reads the state, the full address, the branch and the
    // clerk of each row.
    const QStringList drawnFields{QStringLiteral("ZTW"), QStringLiteral("FWDZ"), QStringLiteral("LRR"),
                                  QStringLiteral("SSFD")};
    dgSearch->setCellHook(
        [this](int row, int column, QColor &background, QString &text) {
            // m_drawnGrid is set only for the length of the call so DrawGridCell can ask
            // drawnGrid() which grid it draws; the search grid uses the window's RightsGroupIndex,
            // the match grid m_matchGroup.
            m_drawnGrid = dgSearch;
            DrawGridCell(RightsGroupIndex, column, background, text, row);
            m_drawnGrid = nullptr;
        },
        drawnFields, [this](int column) { return textDependsOnReader(dgSearch, column); });
    dgMatch->setCellHook(
        [this](int row, int column, QColor &background, QString &text) {
            m_drawnGrid = dgMatch;
            DrawGridCell(m_matchGroup, column, background, text, row);
            m_drawnGrid = nullptr;
        },
        drawnFields, [this](int column) { return textDependsOnReader(dgMatch, column); });
    // A filter list offers what the cells show, by the same rule.
    dgSearch->setFilterChoiceHook([this](int column, const Sql &rows, int limit) {
        return filterChoicesOf(dgSearch, RightsGroupIndex, column, rows, limit);
    });
    dgMatch->setFilterChoiceHook([this](int column, const Sql &rows, int limit) {
        return filterChoicesOf(dgMatch, m_matchGroup, column, rows, limit);
    });
}

// ------------------------------------------------------------------ set up

void TSearchChildFm::setAreaItems(const QStringList &items, int defaultIndex)
{
    // Old buttons are removed and deleted first, so calling this again replaces the range; each
    // new button's id equals its item index.
    for (QAbstractButton *b : rgAreaButtons->buttons()) {
        rgAreaButtons->removeButton(b);
        delete b;
    }
    auto *grid = static_cast<QGridLayout *>(rgArea->layout());
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), rgArea);
        b->setObjectName(QStringLiteral("rgArea%1").arg(i));
        rgAreaButtons->addButton(b, i);
        // Four columns, as many rows as needed.
        grid->addWidget(b, i / 4, i % 4);
    }
    // An index with no button checks nothing, and areaIndex then reports 0.
    setAreaIndex(defaultIndex);
}

int TSearchChildFm::areaIndex() const
{
    // checkedId is -1 when no button is checked; that case counts as index 0.
    return std::max(0, rgAreaButtons->checkedId());
}

void TSearchChildFm::setAreaIndex(int index)
{
    if (QAbstractButton *b = rgAreaButtons->button(index))
        b->setChecked(true);
}

void TSearchChildFm::setSearchColumns(const GridColumns &columns, const QString &layoutKey)
{
    // Columns and saved layout are set before the data source is bound.
    dgSearch->setColumns(columns);
    dgSearch->setLayoutKey(layoutKey);
    dgSearch->restoreLayout();
    dgSearch->setDataSource(dsSearch);
    const int receipt = dgSearch->columnOfCaption(receiptCaption());
    // The count sits under the receipt column, or under column 0 if there is none. It is empty
    // before any search (currentCount is -1), otherwise for example "42 条".
    dgSearch->setFooterFunction(receipt >= 0 ? receipt : 0, [this] {
        const int n = currentCount();
        return n < 0 ? QString() : tr("%1 条").arg(n);
    });
    applyAddressBinding();
    showSimpleView();
}

void TSearchChildFm::setManageCommands(const QString &search, const QString &match)
{
    m_searchManage = search;
    m_matchManage = match;
}

void TSearchChildFm::setPrintCommands(const QString &release, const QString &receipt, const QString &archive)
{
    m_printCommands[0] = release;
    m_printCommands[1] = receipt;
    m_printCommands[2] = archive;
    // An empty command hides its item; printSheet also returns at once on an empty command.
    pPrintRelease->setVisible(!release.isEmpty());
    pPrintReturn->setVisible(!receipt.isEmpty());
    pPrintSave->setVisible(!archive.isEmpty());
}

void TSearchChildFm::startFromEarliestEntry(const QString &table)
{
    edLRRQ->setDate(EarliestEntryDate(table));
}

// ------------------------------------------------------------------ search

std::optional<Sql> TSearchChildFm::BuildWhere()
{
    // The receipt number wins over the date and the state range; its text is bound as typed, even
    // when empty.
    if (rbSJH->isChecked())
        return Sql(QStringLiteral(" WHERE SJH=?"), {edSJH->text()});
    const QString caption = tr("开始日期");
    // On a failing date the check shows its message and nullopt stops the caller.
    if (!Messages::check(CheckDate(caption, edLRRQ->text())))
        return std::nullopt;
    // Dates are stored as yyyy-MM-dd texts: the box's date in that form
    // compares as the day it shows, whatever spelling was typed.
    const QVariant value = dateFromText(edLRRQ->text());
    // The parsed value may be a date or a date-time; only the day is kept.
    const QDate date = value.userType() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    // Index 0 is 全部 and adds no state condition; index n maps to StateCode(n - 1), so the first
    // real state is item 1.
    const int area = areaIndex();
    if (area <= 0)
        return Sql(QStringLiteral(" WHERE LRRQ>=?"), {day});
    return Sql(QStringLiteral(" WHERE ZTW=? AND LRRQ>=?"), {StateCode(area - 1), day});
}

QPair<QString, QString> TSearchChildFm::sortOfGrid() const
{
    const GridColumns &columns = dgSearch->columns();
    int column = -1;
    // The loop stops at the first column carrying any mark; its direction is the one used.
    for (int c = 0; c < columns.size() && column < 0; ++c)
        if (dgSearch->sortMark(c) != SortMark::None)
            column = c;
    SortMark mark = column >= 0 ? dgSearch->sortMark(column) : SortMark::Ascending;
    // With no mark, the first visible column in shown order is used, ascending.
    if (column < 0) {
        for (int c : dgSearch->columnsInShownOrder()) {
            if (dgSearch->isColumnVisible(c)) {
                column = c;
                break;
            }
        }
    }
    QString field = column >= 0 ? columns.at(column).field : QString();
    // An empty or non-plain field, such as a calculated column, sorts by receipt number.
    if (!isPlainIdentifier(field))
        field = QStringLiteral("SJH");
    return {field, sortDirection(mark)};
}

void TSearchChildFm::startSearch()
{
    const std::optional<Sql> where = BuildWhere();
    if (!where)
        return;
    const auto [field, direction] = sortOfGrid();
    RunSearch(*where, field, direction, true, false);
}

namespace {

/// "ZTW_TXT" sorts by the code it shows; anything but a plain name by the receipt number.
QString orderTerm(QString field, const QString &direction)
{
    // The field is matched case-insensitively, but the direction only when it is exactly "DESC":
    // ("ztw_txt", "desc") gives "ZTW ASC". Only plain names reach the ORDER BY text.
    if (field.compare(QLatin1String("ZTW_TXT"), Qt::CaseInsensitive) == 0)
        field = QStringLiteral("ZTW");
    if (!isPlainIdentifier(field))
        field = QStringLiteral("SJH");
    return field + QLatin1Char(' ') +
           (direction == QLatin1String("DESC") ? QStringLiteral("DESC") : QStringLiteral("ASC"));
}

} // namespace

void TSearchChildFm::RunSearch(const Sql &where, const QString &sortField, const QString &direction, bool isNew,
                               bool skipHistory)
{
    if (isNew) {
        const Sql statement = SearchBaseSql.followedBy(where).withOrderBy(orderTerm(sortField, direction));
        // The history is copied before the push, so a failed or cancelled opening leaves no entry
        // for a statement that was never shown.
        const THistoryObject before = m_history;
        if (!skipHistory)
            m_history.Push(0, statement);
        if (!openSearch(statement, 0))
            m_history = before;
        return;
    }
    // A replay takes the history's current statement; an empty history does nothing.
    const Sql statement = m_history.Current();
    if (statement.text.isEmpty())
        return;
    const qint64 id = m_history.GetCurrentId();
    if (showsCurrentStatement(statement)) {
        // The statement shown is the one to run. With nothing written
        // meanwhile its rows are the rows shown: nothing is read again.
        // Otherwise they are read again around the row the cursor is on.
        const qint64 stamp = dataModule()->DbBase->changeStamp();
        // Set so that cursor moves from refresh and locate are not written into the history as the
        // remembered row.
        m_opening = true;
        try {
            LongWork work(dataModule()->DbBase);
            if (stamp != m_openedStamp) {
                QSearch->refresh();
                m_openedStamp = stamp;
            }
            // Id 0 means no row was remembered for this entry.
            if (id != 0 && QSearch->currentId() != id)
                QSearch->locate(id);
        } catch (const EngineError &e) {
            // Stopped or failed, the data set stays on its statement and its
            // row; the stamp stays too, so the next return reads again.
            m_opening = false;
            dataModule()->dsNavigator->setDataSet(QSearch);
            if (!LongWork::isCancel(e))
                Messages::error(e.message());
            return;
        } catch (...) {
            m_opening = false;
            throw;
        }
        m_opening = false;
        // Every path that returns sets QSearch as the navigator's data set.
        dataModule()->dsNavigator->setDataSet(QSearch);
        return;
    }
    openSearch(statement, id);
}

bool TSearchChildFm::showsCurrentStatement(const Sql &statement) const
{
    // A column filter changes the rows shown, so a filtered grid does not count as showing the
    // statement.
    return QSearch->isActive() && dgSearch->filters().isEmpty() && QSearch->sql() == statement;
}

bool TSearchChildFm::openSearch(const Sql &statement, qint64 findId)
{
    // The statement, open state and row shown are captured before opening, so showAgain can bring
    // them back.
    const bool wasOpen = QSearch->isActive();
    const Sql shown = QSearch->sql();
    const qint64 shownId = QSearch->currentId();
    m_opening = true;
    try {
        LongWork work(dataModule()->DbBase);
        dataModule()->OpenQuery(QSearch, statement);
        if (findId != 0)
            QSearch->locate(findId);
    } catch (const EngineError &e) {
        m_opening = false;
        // The busy sign is gone by now, so showing the old rows again is not
        // stopped by the same 取消.
        showAgain(wasOpen, shown, shownId);
        if (!LongWork::isCancel(e))
            Messages::error(e.message());
        return false;
    } catch (...) {
        // A non-engine exception closes QSearch and hands it to the navigator before propagating;
        // no restore is tried.
        m_opening = false;
        QSearch->close();
        dataModule()->dsNavigator->setDataSet(QSearch);
        throw;
    }
    // The stamp of a successful opening lets a later replay tell whether anything was written
    // since.
    m_openedStamp = dataModule()->DbBase->changeStamp();
    m_opening = false;
    dataModule()->dsNavigator->setDataSet(QSearch);
    return true;
}

void TSearchChildFm::showAgain(bool wasOpen, const Sql &statement, qint64 id)
{
    m_opening = true;
    try {
        // Closed first; reopened only if it was open before the failed attempt.
        QSearch->close();
        if (wasOpen) {
            LongWork work(dataModule()->DbBase, tr("正在恢复原来的结果，请稍候…"));
            dataModule()->OpenQuery(QSearch, statement);
            if (id != 0)
                QSearch->locate(id);
            m_openedStamp = dataModule()->DbBase->changeStamp();
        }
    } catch (const EngineError &again) {
        // A second failure leaves QSearch closed and is logged, not shown.
        QSearch->close();
        // The clerk hears of the first failure; this one is for whoever looks into it.
        logDroppedError(tr("未能重新打开原来的查询结果"), again);
    }
    m_opening = false;
    dataModule()->dsNavigator->setDataSet(QSearch);
}

void TSearchChildFm::rememberCurrentRow()
{
    // The Id stored in the current history entry lets a replay find the row again; skipped during
    // openings, whose cursor moves are not the user's.
    if (!m_opening && QSearch->isActive())
        m_history.SetCurrentId(QSearch->currentId());
}

void TSearchChildFm::onSortRequested(const QString &field, Qt::SortOrder order)
{
    // The condition is built even when the history already has a statement, so a bad date refuses
    // a re-sort too.
    const std::optional<Sql> where = BuildWhere();
    // Refused or failed, the grid stays as it was, its mark too (one mark:
    // setting it takes the others away).
    auto markAsBefore = [this] {
        // With no remembered column, column 0 gets no mark, which clears every mark; otherwise the
        // previous column and mark come back.
        dgSearch->setSortMark(std::max(0, m_sortColumn), m_sortColumn >= 0 ? SortMark(m_sortMark) : SortMark::None);
    };
    if (!where) {
        markAsBefore();
        return;
    }
    if (!ResortCurrent(*where, field, order == Qt::DescendingOrder ? QStringLiteral("DESC") : QStringLiteral("ASC"))) {
        markAsBefore();
        return;
    }
    // After a successful re-sort the grid's mark becomes the one restored on a later refusal.
    m_sortColumn = dgSearch->sortedColumn();
    m_sortMark = int(m_sortColumn >= 0 ? dgSearch->sortMark(m_sortColumn) : SortMark::None);
}

bool TSearchChildFm::ResortCurrent(const Sql &where, const QString &sortField, const QString &direction)
{
    const QString order = orderTerm(sortField, direction);
    const THistoryObject before = m_history;
    Sql statement = m_history.Current();
    // The current entry gets the new order in place, so the history gains no entry; before any
    // search the base statement with the filters is opened without being pushed.
    if (!statement.text.isEmpty()) {
        statement.orderBy = order;
        m_history.ReplaceCurrent(statement);
    } else {
        statement = SearchBaseSql.followedBy(where).withOrderBy(order);
    }
    if (openSearch(statement, 0))
        return true;
    // Restoring the copy also brings back the entry's old order.
    m_history = before;
    return false;
}

int TSearchChildFm::currentCount()
{
    const Sql current = unordered(m_history.Current());
    if (current.text.isEmpty())
        return -1;
    const qint64 stamp = dataModule()->DbBase->changeStamp();
    // A cached count is reused while both the unordered statement and the change stamp match; a
    // re-sort changes only the order, so it counts nothing again.
    if (m_count >= 0 && m_countedSql == current && m_countedStamp == stamp)
        return m_count;
    if (QSearch->isActive() && dgSearch->filters().isEmpty() && unordered(QSearch->sql()) == current) {
        // The grid counts its rows anyway: one count serves both.
        m_count = QSearch->recordCount();
    } else {
        // Otherwise a separate count runs on the database; the result is narrowed to int.
        m_count = int(RegisterCounts::countRows(*dataModule()->DbBase, current));
    }
    m_countedSql = current;
    m_countedStamp = stamp;
    return m_count;
}

// ------------------------------------------------------------------- views

void TSearchChildFm::showSimpleView()
{
    // Tag-1 columns form the simple view; the two checks are kept exclusive by hand.
    dgSearch->showColumnsOfTag(1);
    pSimple->setChecked(true);
    pDetail->setChecked(false);
}

void TSearchChildFm::showDetailedView()
{
    dgSearch->showAllColumns();
    pSimple->setChecked(false);
    pDetail->setChecked(true);
}

void TSearchChildFm::setMatchPanelOpen(bool open)
{
    m_ui->pnMatchBody->setVisible(open);
    // Open, the match grid takes two fifths of the height; closed, none.
    m_ui->lyBody->setStretchFactor(pnMatch, open ? 2 : 0);
    btnShowMatch->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    // setChecked emits toggled, which calls this method again; that call finds the button already
    // matching and stops.
    if (btnShowMatch->isChecked() != open)
        btnShowMatch->setChecked(open);
}

bool TSearchChildFm::isMatchPanelOpen() const
{
    // Asked relative to pnMatch, so the answer holds while the window itself is hidden.
    return m_ui->pnMatchBody->isVisibleTo(pnMatch);
}

// -------------------------------------------------------------------- rows

qint64 TSearchChildFm::matchedId() const
{
    // 0 when no match rows are open.
    return QMatch->isActive() ? QMatch->currentId() : 0;
}

void TSearchChildFm::doubleClicked(bool matchSide)
{
    emit navigatorPressed(DataNavigator::Edit, matchSide ? GridSide::Match : GridSide::Search);
}

QList<int> TSearchChildFm::selectedRows() const
{
    // A closed or empty set gives no rows; with no selection the current record number stands in.
    if (!QSearch->isActive() || QSearch->isEmpty())
        return {};
    const QList<int> rows = dgSearch->selectedRowNumbers();
    return rows.isEmpty() ? QList<int>{QSearch->recNo()} : rows;
}

void TSearchChildFm::CollectSelectedIds()
{
    SelectedIds.clear();
    // Ids are read by field index and kept as decimal text.
    const int id = QSearch->fieldIndex(QStringLiteral("ID"));
    for (int row : selectedRows())
        SelectedIds << QString::number(QSearch->valueAt(row, id).toLongLong());
}

void TSearchChildFm::printSheet(const QString &command)
{
    if (command.isEmpty())
        return;
    CollectSelectedIds();
    // Selected rows the user may not print (another branch) stay behind:
    // the print right holds for every row handed, not only the current one.
    const QList<int> rows = selectedRows();
    // A group below 1 means the window has no rights group, and every selected row is printable.
    const int group = RightsGroupIndex;
    const int branch = QSearch->fieldIndex(QStringLiteral("SSFD"));
    const int enteredBy = QSearch->fieldIndex(QStringLiteral("LRR"));
    QStringList printable;
    // Both lists come from selectedRows in the same order, so index i names the same row in each.
    for (int i = 0; i < rows.size() && i < SelectedIds.size(); ++i) {
        // A missing field (index -1) passes an empty text to the rights check.
        const QString rowBranch = branch >= 0 ? QSearch->valueAt(rows.at(i), branch).toString() : QString();
        const QString rowClerk = enteredBy >= 0 ? QSearch->valueAt(rows.at(i), enteredBy).toString() : QString();
        if (group < 1 || CanPrintRecord(group, rowBranch, rowClerk))
            printable << SelectedIds.at(i);
    }
    if (printable.isEmpty())
        return;
    // The sheet reads the Ids while its command runs; afterwards a sheet
    // started elsewhere prints its own current row again.
    heldSheetIds() = printable;
    // The guard empties the list when the scope ends, also when the command throws.
    struct Clear {
        ~Clear() { heldSheetIds().clear(); }
    } clear;
    emit commandRequested(command);
}

// ------------------------------------------------------------------ export

bool TSearchChildFm::ExportGrid(const QString &caption)
{
    // The proposed file name lies in the folder of WorkingFile, or is the bare caption when there
    // is none.
    const QString folder = WorkingFile.isEmpty() ? QString() : QFileInfo(WorkingFile).absolutePath();
    const QString proposed = folder.isEmpty() ? caption : folder + QLatin1Char('/') + caption;
    return dgSearch->exportWithDialog(proposed, caption);
}

// -------------------------------------------------------------- lifecycle

void TSearchChildFm::showEvent(QShowEvent *event)
{
    TChildFm::showEvent(event);
    // Only houses have states to leave out.
    cbAllStates->setVisible(offerRegisterOf(SqlText::baseTable(MatchBaseSql.text)).has_value());
    if (edLRRQ->isEnabled())
        edLRRQ->setFocus();
}

void TSearchChildFm::closeEvent(QCloseEvent *event)
{
    SelectedIds.clear();
    TChildFm::closeEvent(event);
}

bool TSearchChildFm::eventFilter(QObject *watched, QEvent *event)
{
    // Entering either box selects its radio button, whatever moved the focus.
    if ((watched == edLRRQ || watched == edSJH) && event->type() == QEvent::FocusIn)
        (watched == edLRRQ ? rbLRRQ : rbSJH)->setChecked(true);
    // The window watches every event of the program (see TEnterFm): only
    // the box's own delivery of the key counts.
    if ((watched == edLRRQ || watched == edSJH) && event->type() == QEvent::KeyPress &&
        static_cast<QWidget *>(watched)->hasFocus()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            startSearch();
            // Returning true consumes Enter, so the base filter never turns it into Tab.
            return true;
        }
    }
    return TChildFm::eventFilter(watched, event);
}

} // namespace brel
