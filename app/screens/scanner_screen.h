#pragma once

#include "api/scan_confirm.h"
#include "platform/camera_reader.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class ScanBar;
class ScanView;

// The code typed in by hand, when the camera cannot read it or there is no camera.
class TypeCodeDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString fieldKey = QStringLiteral("scan-type-field");
    static inline const QString findKey = QStringLiteral("scan-type-find");

    explicit TypeCodeDialog(QWidget *parent = nullptr);
    QString text() const;

private:
    QLineEdit *m_field;
};

// A full-window page that reads barcodes with the camera, or takes them typed, and hands each
// accepted code to its handler; the handler's answer shows in the bar at the bottom. One code is
// handled at a time.
class ScannerScreen : public QDialog
{
    Q_OBJECT
public:
    // Answers asynchronously; may throw ApiException, whose message is then shown.
    using OnScan = std::function<QCoro::Task<ScanAnswer>(QString)>;

    static inline const QString torchKey = QStringLiteral("scan-torch");
    static inline const QString typeKey = QStringLiteral("scan-type");
    static inline const QString barKey = QStringLiteral("scan-bar");
    static inline const QString messageKey = QStringLiteral("scan-message");
    static inline const QString errorKey = QStringLiteral("scan-error");
    static inline const QString errorTypeKey = QStringLiteral("scan-error-type");
    static inline const QString frameKey = QStringLiteral("scan-frame");
    static inline const QSize windowSize {300, 170};

    explicit ScannerScreen(OnScan onScan, QWidget *parent = nullptr);
    ~ScannerScreen() override;

    bool busy() const { return m_busy; }
    const std::optional<QString> &message() const { return m_message; }
    bool ok() const { return m_ok; }
    bool cameraFailed() const { return m_cameraFailed; }

    // Hands one code to the handler, unless it is blank or a code is in hand already.
    QCoro::Task<> handle(QString code);
    // The typing dialog; its code is handled without the camera's confirmation.
    QCoro::Task<> typeCode();

private:
    void _captured(const std::vector<ReadCode> &codes);
    void _failed();
    void _render();
    QWidget *_titleBar();

    OnScan m_onScan;
    ScanConfirm m_confirm;
    bool m_busy = false;
    std::optional<QString> m_message;
    bool m_ok = false;
    bool m_cameraFailed = false;
    bool m_torch = false;
    QToolButton *m_torchButton = nullptr;
    ScanView *m_view;
    QWidget *m_error;
    ScanBar *m_bar;
    // Last, so that it goes first: nothing it reports reaches a screen being taken apart.
    std::unique_ptr<CameraReader> m_camera;
};
