#include "icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace icons {

namespace {

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

} // namespace

bool exists(const QString &name)
{
    return QFile::exists(resourcePath(name));
}

QPixmap pixmap(const QString &name, const QColor &colour, int side, qreal pixelRatio)
{
    if (pixelRatio <= 0)
        pixelRatio = qApp ? qApp->devicePixelRatio() : 1.0;
    static QHash<QString, QPixmap> cache;
    const QString cacheKey = QStringLiteral("%1|%2|%3|%4")
                                 .arg(name, colour.name(QColor::HexArgb))
                                 .arg(side)
                                 .arg(pixelRatio);
    if (const auto it = cache.constFind(cacheKey); it != cache.constEnd())
        return *it;

    const int device = qMax(1, qRound(side * pixelRatio));
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath(name));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, device, device));
    // The shapes are black on transparent; keep their coverage and take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(pixelRatio);
    cache.insert(cacheKey, result);
    return result;
}

const QImage &product()
{
    // Read as the PNG it is: left to guess the format, the reader loads every image plugin
    // there is, which costs the start of the till a noticeable moment.
    static const QImage image = [] {
        QImageReader reader(QStringLiteral(":/assets/icon/icon-maskable-192.png"), "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }();
    return image;
}

QIcon icon(const QString &name, const QColor &colour)
{
    QIcon result;
    // Plain pixels at several sizes; the icon engine picks the nearest for the device.
    for (const int side : {16, 18, 20, 24, 32, 36, 40, 48, 64})
        result.addPixmap(pixmap(name, colour, side, 1.0));
    return result;
}

} // namespace icons
