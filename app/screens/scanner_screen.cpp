/*
 * Builds the full-window barcode page. A ScanView shows the camera's pictures under a centred
 * scan-window frame, and a ScanBar carries the status line. An error panel appears when no camera
 * can start, and a title bar holds back, torch and typing buttons. Camera reads pass through
 * ScanConfirm before handle() gives a code to the OnScan handler; typed codes skip that step. The
 * busy flag, message and camera failure reach the widgets only through _render(), which also
 * re-lays out the overlays through the view's resize hook.
 */
#include "scanner_screen.h"

#include "api/api_exception.h"
#include "async.h"
#include "platform/registry.h"
#include "ui/colors.h"
#include "ui/dialog_buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/labeled_field.h"
#include "ui/spinner.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int titleHeight = 56;

// A 44-pixel flat tool button with a white 24-pixel icon; its radius of 22 is half the side, so
// the hover fill is a circle.
QToolButton *barButton(const QString &icon, const QString &tip, const QString &key, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setIcon(icons::icon(icon, Qt::white));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(44, 44);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 22px; }"
                                         "QToolButton:hover { background: #33ffffff; }"));
    return button;
}

} // namespace

// The camera's picture, scaled to cover the page, with the scan window's frame over it.
class ScanView : public QWidget
{
public:
    using QWidget::QWidget;

    void setPicture(const QImage &picture)
    {
        m_picture = picture;
        update();
    }
    // No frame over a camera that cannot start: nothing is read there.
    void setFramed(bool framed)
    {
        m_framed = framed;
        update();
    }
    // A rectangle of ScannerScreen::windowSize centred in the view: for a 400×600 view it spans x
    // 50 to 350 and y 215 to 385. The same rectangle is drawn as the frame and handed to the
    // camera by the screen.
    QRectF scanWindow() const
    {
        const QSizeF side = ScannerScreen::windowSize;
        return QRectF(QPointF((width() - side.width()) / 2, (height() - side.height()) / 2), side);
    }
    // Set by ScannerScreen to move the overlays and update the camera's scan window whenever the
    // view changes size.
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!m_picture.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Expanding fills the whole view and crops the overflow. A 640×480 picture in a
            // 400×600 view scales by 1.25 to 800×600 and is drawn from x −200, so its middle
            // shows.
            const QSizeF covered
                = QSizeF(m_picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(
                QRectF(QPointF((width() - covered.width()) / 2, (height() - covered.height()) / 2),
                    covered),
                m_picture);
        }
        // Without the frame, only the black fill and any picture are painted.
        if (!m_framed)
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        QColor border(Qt::white);
        border.setAlphaF(0.85);
        painter.setPen(QPen(border, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(scanWindow(), 16, 16);
    }

private:
    QImage m_picture;
    bool m_framed = true;
};

// The bar near the bottom: what the screen has to say, on black, green or amber.
class ScanBar : public QWidget
{
public:
    explicit ScanBar(QWidget *parent)
        : QWidget(parent)
        , m_spinner(new Spinner(Qt::white, 18, this))
        , m_text(textLabel(QString(), TextStyle::strongBody, QColor(Qt::white), this))
    {
        setObjectName(ScannerScreen::barKey);
        m_text->setObjectName(ScannerScreen::messageKey);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(10);
        row->addWidget(m_spinner, 0, Qt::AlignVCenter);
        row->addWidget(m_text, 1);
        // Clicks pass through the bar to whatever lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // No message means the idle prompt on translucent black; a message gets the brand colour when
    // ok and the warning colour otherwise. The spinner shows only while busy.
    void show(bool busy, const std::optional<QString> &message, bool ok)
    {
        m_spinner->setVisible(busy);
        m_text->setText(message.value_or(QStringLiteral("بارکد را جلوی دوربین بگیرید.")));
        if (!message)
            m_fill = QColor(0, 0, 0, 138); // 54 %
        else
            m_fill = QColor::fromRgb(ok ? colors::brand : colors::warning);
        update();
    }
    const QColor &fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    Spinner *m_spinner;
    QLabel *m_text;
    QColor m_fill;
};

TypeCodeDialog::TypeCodeDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("scan-type-dialog"));
    setWindowTitle(QStringLiteral("وارد کردن دستی کد"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(
        textLabel(QStringLiteral("وارد کردن دستی کد"), TextStyle::title, std::nullopt, this));
    auto *field = new LabeledField(QStringLiteral("بارکد"), fieldKey, {}, this);
    m_field = field->edit();
    // The barcode reads left to right even inside the right-to-left page.
    m_field->setLayoutDirection(Qt::LeftToRight);
    m_field->setInputMethodHints(Qt::ImhPreferNumbers);
    column->addWidget(field);
    const DialogButtons buttons = addDialogButtons(this, column, QStringLiteral("انصراف"), findKey);
    buttons.apply->setText(QStringLiteral("پیدا کن"));
    connect(buttons.dismiss, &QPushButton::clicked, this, &QDialog::reject);
    connect(buttons.apply, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(360);
    m_field->setFocus(Qt::OtherFocusReason);
}

// Read once the dialog has finished; typeCode() uses it only if the dialog was accepted.
QString TypeCodeDialog::text() const
{
    return m_field->text();
}

ScannerScreen::ScannerScreen(OnScan onScan, QWidget *parent)
    : QDialog(parent)
    , m_onScan(std::move(onScan))
    , m_view(new ScanView(this))
    , m_error(new QWidget(m_view))
    , m_bar(new ScanBar(m_view))
{
    setObjectName(QStringLiteral("scanner-screen"));
    setWindowTitle(QStringLiteral("اسکن بارکد"));
    setLayoutDirection(Qt::RightToLeft);
    sheet::markPage(this);
    // Takes the size of the parent's window so that the page covers it.
    if (parent)
        resize(parent->window()->size());
    // Black behind everything, the title bar included; the theme makes dialogs white.
    setStyleSheet(QStringLiteral("QDialog#scanner-screen { background: black; }"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_titleBar());
    column->addWidget(m_view, 1);

    m_error->setObjectName(errorKey);
    auto *panel = new QVBoxLayout(m_error);
    panel->setContentsMargins(32, 32, 32, 32);
    panel->setSpacing(20);
    panel->addStretch(1);
    QLabel *why = textLabel(
        QStringLiteral(
            "برای اسکن، اجازهٔ دوربین را در تنظیمات گوشی به "
            "زلورا بدهید. می‌توانید کد را دستی هم وارد "
            "کنید."),
        TextStyle::body, QColor(Qt::white), m_error);
    why->setAlignment(Qt::AlignCenter);
    panel->addWidget(why);
    auto *type = new QPushButton(QStringLiteral("وارد کردن دستی کد"), m_error);
    type->setObjectName(errorTypeKey);
    type->setProperty("zvButton", buttonLook::filled);
    connect(type, &QPushButton::clicked, this, [this] { spawn(typeCode()); });
    panel->addWidget(type, 0, Qt::AlignHCenter);
    panel->addStretch(1);
    // Hidden until _render() finds m_cameraFailed set.
    m_error->hide();

    // Keeps the error panel over the whole view, and the bar 16 pixels in from each side and 32
    // above the bottom. The bar's height is the larger of its height-for-width and its size hint,
    // so a wrapped message gets room. In a 400×600 view a 50-pixel bar sits at (16, 518), 368
    // wide.
    m_view->onResize = [this] {
        m_error->setGeometry(m_view->rect());
        const int barHeight = m_bar->heightForWidth(m_view->width() - 32);
        const int height = qMax(barHeight, m_bar->sizeHint().height());
        m_bar->setGeometry(16, m_view->height() - 32 - height, m_view->width() - 32, height);
        if (m_camera)
            m_camera->setScanWindow(m_view->scanWindow(), m_view->size());
    };
    // Runs before the camera is opened, so a failure reported below finds every widget built;
    // m_camera is still empty here.
    _render();

    // A platform with no registered camera reader is treated like a camera that failed: the error
    // panel shows, and typing is the only way in.
    CameraReaders *cameras = platform::find<CameraReaders>();
    if (!cameras) {
        _failed();
        return;
    }
    // Pictures go to the view, read codes to _captured(), and a failure to _failed().
    m_camera = cameras->open({[this](const QImage &picture) { m_view->setPicture(picture); },
        [this](const std::vector<ReadCode> &codes) { _captured(codes); }, [this] { _failed(); }});
    // Set here because the resize hook ran before m_camera existed.
    m_camera->setScanWindow(m_view->scanWindow(), m_view->size());
    m_camera->start();
}

ScannerScreen::~ScannerScreen() = default;

QWidget *ScannerScreen::_titleBar()
{
    auto *bar = new QWidget(this);
    bar->setFixedHeight(titleHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    // Back points to the start side, the right in this right-to-left page.
    QToolButton *back = barButton(
        QStringLiteral("arrow_forward"), QStringLiteral("برگشت"), QStringLiteral("scan-back"), bar);
    // Back closes the page as rejected.
    connect(back, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(back);
    QLabel *title
        = textLabel(QStringLiteral("اسکن بارکد"), TextStyle::subtitle, QColor(Qt::white), bar);
    title->setWordWrap(false);
    row->addWidget(title, 1);
    m_torchButton = barButton(
        QStringLiteral("flashlight_on"), QStringLiteral("چراغ‌قوه"), torchKey, bar);
    // Flips the torch state; the icon then shows what the next click will do. With no camera only
    // the icon changes.
    connect(m_torchButton, &QToolButton::clicked, this, [this] {
        m_torch = !m_torch;
        m_torchButton->setIcon(icons::icon(
            m_torch ? QStringLiteral("flashlight_off") : QStringLiteral("flashlight_on"),
            Qt::white));
        if (m_camera)
            m_camera->setTorch(m_torch);
    });
    row->addWidget(m_torchButton);
    QToolButton *type
        = barButton(QStringLiteral("keyboard"), QStringLiteral("وارد کردن دستی کد"), typeKey, bar);
    connect(type, &QToolButton::clicked, this, [this] { spawn(typeCode()); });
    row->addWidget(type);
    return bar;
}

// Shows the state held in the members. raise() keeps the bar above the error panel, both children
// of the view. The layout is redone because a new message can change the bar's height.
void ScannerScreen::_render()
{
    m_error->setVisible(m_cameraFailed);
    m_bar->show(m_busy, m_message, m_ok);
    m_bar->raise();
    if (m_view->onResize)
        m_view->onResize();
}

// Clears the last picture and the frame, leaving black behind the error panel and the bar.
void ScannerScreen::_failed()
{
    m_cameraFailed = true;
    m_view->setPicture({});
    m_view->setFramed(false);
    _render();
}

// Reads are dropped while a code is in hand. Only the first non-blank code in a batch is fed to
// m_confirm, and the rest of the batch is ignored whether or not that code is accepted.
void ScannerScreen::_captured(const std::vector<ReadCode> &codes)
{
    if (m_busy)
        return;
    for (const ReadCode &code : codes) {
        const QString text = code.text.trimmed();
        if (text.isEmpty())
            continue;
        // A desktop has nothing to pulse; the bar's turn to busy is the sign a code was taken.
        if (const std::optional<QString> accepted = m_confirm.feed(text, code.qr))
            spawn(handle(*accepted));
        return;
    }
}

// Clears the message and shows the spinner, awaits the handler, then shows its answer. An
// ApiException shows its message as a failure. Any other std::exception leaves the message empty,
// so the bar returns to the prompt.
QCoro::Task<> ScannerScreen::handle(QString code)
{
    // Trimmed here too, since typed codes come straight from the dialog.
    code = code.trimmed();
    if (code.isEmpty() || m_busy)
        co_return;
    // The page may be closed during the await, so every change after it checks this guard.
    QPointer<ScannerScreen> self(this);
    m_busy = true;
    m_message.reset();
    _render();
    try {
        const ScanAnswer answer = co_await m_onScan(code);
        if (self) {
            m_message = answer.text;
            m_ok = answer.ok;
        }
    } catch (const ApiException &failure) {
        if (self) {
            m_message = failure.message;
            m_ok = false;
        }
    } catch (const std::exception &) {
        // Not the service's word: nothing to tell the cashier, the next code may go.
    }
    if (self) {
        m_busy = false;
        _render();
    }
}

// Opens the typing dialog over the page. Its text goes to handle() only if the dialog was accepted
// and the page still exists, and handle() still applies its blank and busy checks.
QCoro::Task<> ScannerScreen::typeCode()
{
    QPointer<ScannerScreen> self(this);
    auto *dialog = new TypeCodeDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await awaitFinished(dialog);
    const QString code = dialog->text();
    if (self && result == QDialog::Accepted)
        co_await handle(code);
}
