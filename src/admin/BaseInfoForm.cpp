/*
 * A window of system parameters built from the page list in BaseInfoPages. It sets up one users
 * page over TUserAccounts' two data sets and one edit grid per lookup page, and it keeps a single
 * page query that is destroyed and rebuilt on each tab change. A tab change goes from
 * currentChanged to onTabChanged, which first posts any pending edit and puts the old tab back if
 * that fails. It then closes the users' queries when leaving page 0, renews the page query and
 * calls loadPage. loadPage records m_page, opens the page's data or fills the option boxes, and
 * points the main window's navigator at navigatorDataSet. Row checks run in beforePost hooks that
 * abandon the post when Messages::check rejects the outcome.
 */
#include "admin/BaseInfoForm.h"

#include "ui_BaseInfoForm.h"

#include "admin/Login.h"
#include "admin/LoginDialog.h"
#include "base/Messages.h"
#include "components/widgets/DataBoxes.h"
#include "components/widgets/DataGrid.h"
#include "components/widgets/GridDelegates.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLineEdit>

namespace brel {

namespace {

// The users grid column holding the stored password hash, used both to declare the column and to
// find its index afterwards.
const QString PasswordField = QStringLiteral("YHMM");

/// The users grid's password editor, saying the limit like every password
/// box; the length is checked when the row is saved, so nothing is cut.
class UserPasswordDelegate : public PasswordDelegate {
public:
    // The base delegate gets 32767 as its length, so no typed character is dropped while editing.
    explicit UserPasswordDelegate(QObject *parent) : PasswordDelegate(32767, parent) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only a QLineEdit editor gets the limit note; any other widget the base returns is passed
        // back unchanged.
        QWidget *editor = PasswordDelegate::createEditor(parent, option, index);
        if (auto *box = qobject_cast<QLineEdit *>(editor))
            showPasswordLimit(box);
        return editor;
    }
};

/// A grid that is typed into in place, without the search windows' filters.
void setUpEditGrid(DataGrid *grid, const GridColumns &columns, const QString &name)
{
    grid->setColumns(columns);
    grid->setFilterEnabled(false);
    grid->setEditable(true);
    grid->setAccessibleName(name);
    // The last column takes the remaining width; dgRes turns this off again after this call.
    grid->horizontalHeader()->setStretchLastSection(true);
}

} // namespace

// The ui pointers are copied out before the pages are set up because the set-up code uses them.
// renewPageQuery must run before loadPage(0) so that m_pageQuery exists. currentChanged is
// connected last so nothing done during set-up reaches onTabChanged.
TBaseInfoFm::TBaseInfoFm(QWidget *parent) : TChildFm(parent), m_ui(std::make_unique<Ui::TBaseInfoFm>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("BaseInfoFm"));
    setWindowTitle(tr("系统参数"));
    pcBaseInfo = m_ui->pcBaseInfo;
    dgUser = m_ui->dgUser;
    dgRes = m_ui->dgRes;
    cbZDSJH = m_ui->cbZDSJH;
    cbXSLJ = m_ui->cbXSLJ;
    cbCZRZ = m_ui->cbCZRZ;
    btnSaveCompany = m_ui->btnSaveCompany;
    btnSaveSetings = m_ui->btnSaveSetings;
    setFirstControl(pcBaseInfo);

    setUpUsersPage();
    setUpGridPages();
    connect(btnSaveCompany, &QPushButton::clicked, this, &TBaseInfoFm::saveCompanyInfo);
    connect(btnSaveSetings, &QPushButton::clicked, this, &TBaseInfoFm::saveOptions);

    renewPageQuery();
    loadPage(0);
    connect(pcBaseInfo, &QTabWidget::currentChanged, this, &TBaseInfoFm::onTabChanged);
}

TBaseInfoFm::~TBaseInfoFm()
{
    // The grids let go of their data sets while both exist.
    for (int k = 0; k < BaseInfoPages::all().size(); ++k)
        if (DataGrid *grid = pageGrid(k))
            grid->setDataSource(nullptr);
    dgRes->setDataSource(nullptr);
}

void TBaseInfoFm::setUpUsersPage()
{
    // The accounts object is a child of the window; its QUser and QRes are used right below, so
    // they must exist once it is constructed.
    m_users = new TUserAccounts(dataModule()->DbBase, this);
    // Every post of a user row runs checkUser first; a rejected outcome sets abandon so the post
    // does not go through.
    connect(m_users->QUser, &DataSet::beforePost, this, [this](DataSet::PostVeto *veto) {
        if (!Messages::check(m_users->checkUser()))
            veto->abandon = true;
    });
    m_dsUser = new DataSource(this);
    m_dsUser->setDataSet(m_users->QUser);
    m_dsRes = new DataSource(this);
    m_dsRes->setDataSet(m_users->QRes);

    setUpEditGrid(dgUser,
                  {{tr("用户代码"), QStringLiteral("YHDM"), 1, 100, {}, false},
                   {tr("用户登录名"), QStringLiteral("YHXM"), 1, 160, {}, true},
                   {tr("用户密码"), PasswordField, 1, 120, {}, true},
                   {tr("所属分店"), QStringLiteral("SSFD"), 1, 200, {}, true}},
                  tr("登录用户"));
    // Looked up after setColumns, so the hook and the delegate below target the column the grid
    // actually has.
    const int password = dgUser->columnOfField(PasswordField);
    // The stored hash is nobody's to read or copy: every password shows as one "*".
    dgUser->setCellHook([password](int, int column, QColor &, QString &text) {
        if (column == password)
            text = QStringLiteral("*");
    });
    // Editing the password cell replaces the shown star with typed text, which checkUser hashes
    // when the row is posted.
    dgUser->setItemDelegateForColumn(password, new UserPasswordDelegate(dgUser));
    // Kept in a member so refreshBranches can replace its items later.
    m_branches = new PickListDelegate(dgUser);
    dgUser->setItemDelegateForColumn(dgUser->columnOfField(QStringLiteral("SSFD")), m_branches);
    dgUser->setDataSource(m_dsUser);

    // Paired with rightsFields by index, so the order must match and this list needs at least as
    // many entries as rightsFields returns; captions.at fails otherwise.
    const QStringList captions = {tr("浏览权限"), tr("新增权限"), tr("修改权限"), tr("删除权限"),
                                  tr("打印权限"), tr("电话权限"), tr("管理权限")};
    // Column 0 is the function name and the rights follow; with seven fields the grid has eight
    // columns, 1 to 7 being ticks.
    GridColumns rights{{tr("功能名称"), QStringLiteral("ZYMC"), 1, 120, {}, true}};
    const QStringList fields = TUserAccounts::rightsFields();
    for (int i = 0; i < fields.size(); ++i)
        rights.append({captions.at(i), fields.at(i), 1, 80, {}, true});
    setUpEditGrid(dgRes, rights, tr("用户权限"));
    // The ticks stay in columns of their captions' width.
    dgRes->horizontalHeader()->setStretchLastSection(false);
    // Column 0 cannot be edited; one CheckColumnDelegate instance serves every rights column.
    dgRes->setItemDelegateForColumn(0, new ReadOnlyDelegate(dgRes));
    auto *ticks = new CheckColumnDelegate(dgRes);
    for (int i = 1; i < rights.size(); ++i)
        dgRes->setItemDelegateForColumn(i, ticks);
    // Ticked or not is the text a screen reader reads; the box is drawn over it.
    dgRes->setCellHook([](int, int column, QColor &, QString &text) {
        // A stored "1" reads as 是; anything else, "0" or empty included, reads as 否.
        if (column > 0)
            text = text == QLatin1String("1") ? tr("是") : tr("否");
    });
    // Each toggle is saved at once by onRightToggled, not when the row is left.
    connect(ticks, &CheckColumnDelegate::toggled, this, &TBaseInfoFm::onRightToggled);
    dgRes->setDataSource(m_dsRes);

    // Every move to another user offers the branches as they are now.
    connect(m_users->QUser, &DataSet::dataChanged, this, [this](int field) {
        // Only a negative field value refreshes the list; single-field edits carry an index of 0
        // or more and leave it alone.
        if (field < 0)
            refreshBranches();
    });
}

void TBaseInfoFm::setUpGridPages()
{
    // Only Grid pages are configured here; the users page has its own set-up and the company and
    // options pages have no grid.
    const auto &pages = BaseInfoPages::all();
    for (int k = 0; k < pages.size(); ++k) {
        if (pages.at(k).kind != BaseInfoPage::Grid)
            continue;
        setUpEditGrid(pageGrid(k), pages.at(k).columns, pages.at(k).caption);
    }
}

DataGrid *TBaseInfoFm::pageGrid(int k) const
{
    const auto &pages = BaseInfoPages::all();
    // An out-of-range index or a non-Grid page gives nullptr; otherwise the grid is found by
    // object name, and findChild also gives nullptr when no child has that name.
    if (k < 0 || k >= pages.size() || pages.at(k).kind != BaseInfoPage::Grid)
        return nullptr;
    return findChild<DataGrid *>(pages.at(k).grid);
}

DataSet *TBaseInfoFm::navigatorDataSet() const
{
    // The users page gives the users query and grid pages give the page query. The company and
    // options pages, and m_page of -1 before the first load, give nullptr, so the record buttons
    // have nothing to act on.
    if (m_page == 0)
        return m_users->QUser;
    if (m_page >= 0 && BaseInfoPages::all().at(m_page).kind == BaseInfoPage::Grid)
        return m_pageQuery;
    return nullptr;
}

void TBaseInfoFm::RefreshRecordRights()
{
    // The base rights are applied first; on the fee page the add and delete commands are then
    // refused by name.
    TChildFm::RefreshRecordRights();
    if (m_page != BaseInfoPages::FeePage)
        return;
    for (const char *name : {"btnAdd", "btnDel"})
        emit commandRefused(QString::fromLatin1(name));
}

bool TBaseInfoFm::showPage(int k)
{
    if (k < 0 || k >= BaseInfoPages::all().size())
        return false;
    // This raises currentChanged and so onTabChanged. If the pending post fails, that handler
    // restores the old tab, m_page stays different from k and false comes back. Asking for the
    // page already shown leaves the tab alone and returns true.
    pcBaseInfo->setCurrentIndex(k);
    return m_page == k;
}

bool TBaseInfoFm::postPending()
{
    DataSet *editing = nullptr;
    // On the users page the user row is posted if it is in edit, otherwise the rights row; other
    // pages post the page query.
    if (m_page == 0)
        editing = m_users->QUser->isEditing() ? m_users->QUser : m_users->QRes;
    else if (m_pageQuery)
        editing = m_pageQuery;
    if (!editing || !editing->isEditing())
        return true;
    try {
        // Returns post's own result, false when a beforePost hook abandoned it; an engine error is
        // shown and reported as false.
        return editing->post();
    } catch (const EngineError &e) {
        Messages::error(e.message());
        return false;
    }
}

void TBaseInfoFm::onTabChanged(int index)
{
    if (index == m_page)
        return;
    // What was typed on the page being left is kept, not dropped with its query.
    if (!postPending()) {
        // Signals are blocked while the old index is put back, so this handler does not run again
        // for it.
        QSignalBlocker block(pcBaseInfo);
        pcBaseInfo->setCurrentIndex(m_page);
        return;
    }
    // The page query is renewed on every change, even between two grid pages, so no grid keeps a
    // source for a table it no longer shows.
    if (m_page == 0)
        m_users->close();
    renewPageQuery();
    loadPage(index);
}

void TBaseInfoFm::renewPageQuery()
{
    // Every grid is detached before its source is deleted. On the first call both pointers are
    // null, and delete does nothing.
    for (int k = 0; k < BaseInfoPages::all().size(); ++k)
        if (DataGrid *grid = pageGrid(k))
            grid->setDataSource(nullptr);
    delete m_dsPage;
    delete m_pageQuery;
    m_pageQuery = new DataSet(dataModule()->DbBase, this);
    m_pageQuery->setObjectName(QStringLiteral("QPage"));
    m_dsPage = new DataSource(this);
    m_dsPage->setDataSet(m_pageQuery);
    // The hook reads m_page when the post happens, so the row is checked against the page shown at
    // that moment.
    connect(m_pageQuery, &DataSet::beforePost, this, [this](DataSet::PostVeto *veto) {
        if (!Messages::check(BaseInfoPages::checkRow(BaseInfoPages::all().at(m_page), *m_pageQuery)))
            veto->abandon = true;
    });
}

void TBaseInfoFm::loadPage(int k)
{
    // m_page is set before the tab moves. The move is made with signals blocked so onTabChanged is
    // not entered from here.
    m_page = k;
    if (pcBaseInfo->currentIndex() != k) {
        QSignalBlocker block(pcBaseInfo);
        pcBaseInfo->setCurrentIndex(k);
    }
    const BaseInfoPage &page = BaseInfoPages::all().at(k);
    switch (page.kind) {
    case BaseInfoPage::Users:
        m_users->open();
        break;
    case BaseInfoPage::Grid:
        m_pageQuery->setSql(BaseInfoPages::pageSql(page));
        m_pageQuery->open();
        // The query is opened before the grid is attached, so the grid first sees a filled data
        // set.
        pageGrid(k)->setDataSource(m_dsPage);
        break;
    case BaseInfoPage::Company:
        m_pageQuery->setSql(BaseInfoPages::pageSql(page));
        m_pageQuery->open();
        // Each DbEdit takes its field from its "dataField" property. A label named "lb" plus that
        // field supplies the display label with its full-width colon removed: a box with dataField
        // X uses label lbX.
        for (auto *box : m_ui->tsCompany->findChildren<DbEdit *>()) {
            box->setDataSource(m_dsPage);
            box->setDataField(box->property("dataField").toString());
            if (auto *label =
                    m_ui->tsCompany->findChild<QLabel *>(QStringLiteral("lb") + box->property("dataField").toString()))
                box->fieldLink()->setDisplayLabel(label->text().remove(QStringLiteral("：")));
        }
        break;
    case BaseInfoPage::Options:
        // The boxes only show SysOptions here; nothing is stored until saveOptions runs.
        cbZDSJH->setChecked(SysOptions.ZDSJH);
        cbXSLJ->setChecked(SysOptions.XSLJ);
        cbCZRZ->setChecked(SysOptions.CZRZ);
        break;
    }
    // The record buttons follow the page: its rows, or none on the box pages.
    dataModule()->dsNavigator->setDataSet(navigatorDataSet());
    emit toolbarChanged();
}

void TBaseInfoFm::refreshBranches()
{
    m_branches->setItems(TUserAccounts::branchNames());
}

void TBaseInfoFm::onRightToggled(const QModelIndex &index, bool ticked)
{
    DataSet *rights = m_users->QRes;
    // columns().value gives a default column, with an empty field, for an index outside the grid.
    const QString field = dgRes->columns().value(index.column()).field;
    try {
        // A failed move returns here without the resync below; an engine error cancels the rights
        // row, and the model is resynced so the tick shown matches the stored row.
        if (rights->recNo() != index.row() && !rights->moveTo(index.row()))
            return;
        m_users->setRight(field, ticked);
    } catch (const EngineError &e) {
        Messages::error(e.message());
        rights->cancel();
    }
    dgRes->gridModel()->sync();
}

void TBaseInfoFm::saveCompanyInfo()
{
    // Does nothing unless the company page is shown with an open query.
    if (m_page != BaseInfoPages::CompanyPage || !m_pageQuery->isActive())
        return;
    try {
        // A file without its company row gets one.
        if (m_pageQuery->isEmpty())
            m_pageQuery->append();
        else if (!m_pageQuery->isEditing())
            m_pageQuery->edit();
        // An empty table gets a new row. Otherwise the current row is put into edit if it is not
        // already, so the post writes whatever the boxes hold.
        m_pageQuery->post();
    } catch (const EngineError &e) {
        Messages::error(e.message());
    }
}

void TBaseInfoFm::saveOptions()
{
    // SysOptions is changed before the save, so when SaveSysOptions throws, the values in memory
    // still hold the new ticks; captionChanged is sent only after a successful save.
    SysOptions.ZDSJH = cbZDSJH->isChecked();
    SysOptions.XSLJ = cbXSLJ->isChecked();
    SysOptions.CZRZ = cbCZRZ->isChecked();
    try {
        SaveSysOptions();
    } catch (const EngineError &e) {
        Messages::error(e.message());
        return;
    }
    // Numbering and logging read the options each time; the caption is set now.
    emit captionChanged();
}

void TBaseInfoFm::closeEvent(QCloseEvent *event)
{
    if (!postPending()) {
        event->ignore();
        return;
    }
    TChildFm::closeEvent(event);
}

} // namespace brel
