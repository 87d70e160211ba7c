/*
 * Builds both request windows from one base. Each subclass passes a Kind and a lambda that lays
 * its Designer form into the desktop panel. The base constructor then finds the boxes by object
 * name and sets up save checks, masked boxes, printing, import and the two multi-choice boxes.
 * Last, it opens every row of the Kind's table.
 */
#include "listings/RequestManageForm.h"

#include "listings/PopupDlg.h"

#include "ui_QBuyManageForm.h"
#include "ui_QRentalManageForm.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QPushButton>

namespace brel {

template <typename T> T *TRequestManageFm::formBox(const QString &name) const
{
    // findChild searches the whole panel tree by object name; Q_ASSERT_X fires only in debug
    // builds, so elsewhere a missing box comes back as nullptr.
    T *box = pnDesktop->findChild<T *>(name);
    // A form without one of the named boxes is a build mistake, not a user's.
    Q_ASSERT_X(box, "TRequestManageFm", qPrintable(name));
    return box;
}

TRequestManageFm::TRequestManageFm(Kind kind, const std::function<void(QWidget *)> &setupForm, QWidget *parent)
    : TManageChildFm(kind.table, parent), m_kind(std::move(kind))
{
    setWindowTitle(m_kind.caption);
    // Both request windows share the rights of one group.
    setHint(tr("求租求购"));
    // The form must be in the panel before bindBoxes and every formBox lookup below.
    setupForm(pnDesktop);
    sizeToForm(640, 820, 400);

    bindBoxes(pnDesktop);
    fillPickBoxes();

    auto *receiptNo = formBox<QWidget>(QStringLiteral("edSJH"));
    useSaveChecks();
    // No states: only the entering clerk and date are never edited by hand.
    setSections({{{formBox<QWidget>(QStringLiteral("edLRR")), formBox<QWidget>(QStringLiteral("edLRRQ"))}, {}}});
    setMaskedBoxes({formBox<QWidget>(QStringLiteral("edFWDZ")), formBox<QWidget>(QStringLiteral("edLXRDH")),
                    formBox<QWidget>(QStringLiteral("edLXRSFZH"))});
    setPrintButton(formBox<QPushButton>(QStringLiteral("btnPrint")), m_kind.printActions);
    setImportButton(formBox<QPushButton>(QStringLiteral("btnImport")));
    attachMultiChoice(formBox<DbPopupEdit>(QStringLiteral("edZWHJ")), ChoiceKind::Surroundings);
    attachMultiChoice(formBox<DbPopupEdit>(QStringLiteral("edFWSS")), ChoiceKind::Facilities);
    setFirstControl(receiptNo);

    // Opened last, once boxes, checks and buttons are set up.
    openRecords(Sql(QStringLiteral("SELECT * FROM ") + m_kind.table));
}

TRequestManageFm::~TRequestManageFm() = default;

TQRentalManageFm::TQRentalManageFm(QWidget *parent)
    : TRequestManageFm(
          {QStringLiteral("TbQRental"),
           tr("房屋求租管理"),
           {tr("新增求租单"), tr("修改求租单"), tr("删除求租单")},
           {QStringLiteral("atQQRentalRelease"), QStringLiteral("atQQRentalReturn")}},
          [](QWidget *panel) { Ui::TQRentalManageFm().setupUi(panel); }, parent)
{
}

TQBuyManageFm::TQBuyManageFm(QWidget *parent)
    : TRequestManageFm(
          {QStringLiteral("TbQBuy"),
           tr("房屋求购管理"),
           {tr("新增求购单"), tr("修改求购单"), tr("删除求购单")},
           {QStringLiteral("atQBuyRelease"), QStringLiteral("atQBuyReturn")}},
          [](QWidget *panel) { Ui::TQBuyManageFm().setupUi(panel); }, parent)
{
}

} // namespace brel
