#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace brel {

/// The pictures of the side bar's items, 40 pixels square, from
/// resources/icons/side/<name>.svg. Known names: rentalManage, saleManage,
/// requestManage, search, alert, loan, calculator, dataFile, settings, login,
/// maintenance, log. An unknown name gives a plain framed square.
QIcon sideIcon(const QString &name);

/// The pictures of the main window's tool bar, 32 pixels square, from
/// resources/icons/tool/<name>.svg. Known names: login, away, add, edit,
/// delete, save, cancel, refresh, forward, backward, first, prior, next,
/// last, export, sync, help. An unknown name gives a plain framed square.
QIcon toolIcon(const QString &name);

/// The product's narrow upright logo for the side band of the first menu
/// (resources/icons/logo.svg): the name written bottom to top above a small
/// house, light on black. The black is meant to be see-through where the
/// logo is laid on colour.
QImage brelvantoLogo();

/// The program's icon (resources/icons/program.svg), which the menu entry
/// of an installed program shows too, at the icon theme's sizes.
QIcon programIcon();

} // namespace brel
