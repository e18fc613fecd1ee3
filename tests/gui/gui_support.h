#pragma once

#include "platform/registry.h"
#include "platform/secure_store.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QTest>
#include <QWidget>

// The protected store in memory, so no test touches a real keyring.
class MemoryStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }

    QHash<QString, QString> values;
};

// The application as the entry sets it up: right to left, themed, Vazirmatn loaded.
inline void setUpApplication()
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    applyTheme(*qApp);
}

// Shows the widget, lets it lay out and paint, and writes it to
// $ZELVORA_BUILD_DIR/screenshots/<name>.png. Unshown widgets render Persian unshaped.
inline void saveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget->isVisible()) {
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget->window()));
    }
    QApplication::processEvents();
    QTest::qWait(50);
    const QString root = qEnvironmentVariable("ZELVORA_BUILD_DIR", QDir::currentPath());
    const QString folder = QDir(root).filePath(QStringLiteral("screenshots"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

template <typename T = QWidget> T *named(const QObject *root, const QString &name)
{
    return root->findChild<T *>(name);
}

// The first of the children of `root` named `name` that is shown: a layout keeps spare, hidden
// widgets under the same names.
template <typename T = QWidget> T *visibleChild(const QObject *root, const QString &name)
{
    for (T *widget : root->findChildren<T *>(name))
        if (widget->isVisible())
            return widget;
    return nullptr;
}

// The window of type T that is shown on its own, such as a dialog opened over a screen.
template <typename T> T *shownWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<T *>(widget); window && window->isVisible())
            return window;
    return nullptr;
}
