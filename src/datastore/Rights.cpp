/*
 * Judges what CurrentUser may do from the rights loaded into CurrentUser.Res. Group names map to
 * group numbers 1..3. The record rules combine a group's right with the record's branch and who
 * entered it. The gate walk enables main-window items and side-bar tags from RightsGates.
 */
#include "datastore/Rights.h"

#include <QObject>
#include <QVariant>

namespace brel {

QStringList rightsGroupNames()
{
    return {QStringLiteral("房屋出租"), QStringLiteral("房屋出售"), QStringLiteral("求租求购")};
}

int rightsGroupNamed(const QString &name)
{
    const qsizetype i = rightsGroupNames().indexOf(name);
    // Names are counted from GroupRental, so "房屋出售" at index 1 gives 2; unknown text gives -1 and
    // so 0.
    return i < 0 ? 0 : int(i) + GroupRental;
}

int loadedRightsGroup(const QString &name)
{
    const int g = rightsGroupNamed(name);
    // Matching the group's stored ZYMC too means a cleared or unloaded group yields 0 even for a
    // valid name.
    return g && CurrentUser.Res[size_t(g)].ZYMC == name ? g : 0;
}

void clearRights()
{
    CurrentUser.Res.fill(ResRecord());
}

namespace {

const ResRecord *group(int g)
{
    // Any g outside 1..3 gives nullptr, which makes every Can* and gate below answer false.
    return g >= GroupRental && g <= GroupRequest ? &CurrentUser.Res[size_t(g)] : nullptr;
}

// Edit and delete share one shape: the right itself, the user's own branch,
// and either the manage right or a record the user entered.
bool ownBranchChange(bool right, const ResRecord &res, const QString &branch, const QString &enteredBy)
{
    // GLQX lets the user change any record of his branch; without it only records whose enteredBy
    // equals his YHXM.
    return right && branch == CurrentUser.SSFD && (res.GLQX || enteredBy == CurrentUser.YHXM);
}

} // namespace

bool CanEditRecord(int g, const QString &branch, const QString &enteredBy)
{
    const ResRecord *res = group(g);
    return res && ownBranchChange(res->XGQX, *res, branch, enteredBy);
}

bool CanDeleteRecord(int g, const QString &branch, const QString &enteredBy)
{
    const ResRecord *res = group(g);
    return res && ownBranchChange(res->SCQX, *res, branch, enteredBy);
}

bool CanPrintRecord(int g, const QString &branch, const QString &enteredBy)
{
    Q_UNUSED(enteredBy);
    const ResRecord *res = group(g);
    // Printing ignores who entered the record; only DYQX and the branch count.
    return res && res->DYQX && branch == CurrentUser.SSFD;
}

bool CanSeeContacts(int g, const QString &branch, const QString &enteredBy)
{
    const ResRecord *res = group(g);
    // DHQX or an own entry suffices, but the branch must still be the user's.
    return res && branch == CurrentUser.SSFD && (res->DHQX || enteredBy == CurrentUser.YHXM);
}

bool canAddRecord(int g)
{
    const ResRecord *res = group(g);
    return res && res->XZQX;
}

bool gateOpen(const RightsGate &gate)
{
    switch (gate.gate) {
    case Gate::Browse: {
        const ResRecord *res = group(gate.group);
        return res && res->LLQX;
    }
    case Gate::Print: {
        const ResRecord *res = group(gate.group);
        return res && res->DYQX;
    }
    case Gate::Administrator:
        return CurrentUser.Id == 1;
    case Gate::Always:
        return true;
    }
    // Reached only for a Gate value outside the enum.
    return false;
}

void applyRightsTo(QObject *root, const std::function<void(int tag, bool enabled)> &sideBarItem)
{
    // With a null root no item is found, so only side-bar tags get updated.
    applyRightsTo([root](const QString &item) { return root ? root->findChild<QObject *>(item) : nullptr; },
                  sideBarItem);
}

void applyRightsTo(const std::function<QObject *(const QString &item)> &find,
                   const std::function<void(int tag, bool enabled)> &sideBarItem)
{
    for (const RightsGate &gate : RightsGates) {
        const bool open = gateOpen(gate);
        // An empty name marks a side-bar-only entry; an item find cannot locate is skipped.
        if (*gate.item && find) {
            if (QObject *item = find(QString::fromLatin1(gate.item)))
                item->setProperty("enabled", open);
        }
        if (gate.sideBarTag && sideBarItem)
            sideBarItem(gate.sideBarTag, open);
    }
}

} // namespace brel
