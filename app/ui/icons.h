#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

// The Material icons compiled into the resources, named by meaning ("storefront", "lock"),
// drawn in one colour at draw time.
namespace icons {

QPixmap pixmap(const QString &name, const QColor &colour, int side, qreal pixelRatio = 0);
QIcon icon(const QString &name, const QColor &colour);
bool exists(const QString &name);

// The product's own picture, "icon-maskable-192.png", read once.
const QImage &product();

} // namespace icons
