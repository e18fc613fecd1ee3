#include "login_screen.h"

#include "api/session.h"
#include "async.h"
#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/labeled_field.h"
#include "ui/main_button.h"
#include "ui/text.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr int iconSide = 56;

// The product icon with corners of 12.
QPixmap roundedIcon(qreal pixelRatio)
{
    const QImage &source = icons::product();
    const int device = qRound(iconSide * pixelRatio);
    QPixmap rounded(device, device);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, device, device), 12 * pixelRatio, 12 * pixelRatio);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(0, 0, device, device), source);
    painter.end();
    rounded.setDevicePixelRatio(pixelRatio);
    return rounded;
}

// Latin fields read left to right inside the right-to-left form.
void makeLatin(QLineEdit *edit, Qt::InputMethodHints hints)
{
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setInputMethodHints(hints | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
}

} // namespace

LoginScreen::LoginScreen(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("login"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroller = new QScrollArea(this);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroller);

    // The page goes into the scroller while empty: its size is taken once, when it is shown.
    auto *page = new QWidget(scroller);
    scroller->setWidget(page);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 24, 24, 24);
    centre->addStretch(1);
    centre->addWidget(buildForm(), 0);
    centre->addStretch(1);
    // The service ended the session under the cashier: say so, and ask the same user back.
    if (const std::optional<QString> &ended = session.endedFor()) {
        m_error = endedText;
        m_email->edit()->setText(*ended);
    }
    _render();
}

QWidget *LoginScreen::buildForm()
{
    auto *form = new QWidget(this);
    form->setFixedWidth(420);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);

    auto *brand = new QHBoxLayout;
    brand->setSpacing(12);
    auto *icon = new QLabel(form);
    icon->setObjectName(QStringLiteral("login-icon"));
    icon->setFixedSize(iconSide, iconSide);
    icon->setPixmap(roundedIcon(devicePixelRatioF()));
    brand->addWidget(icon);
    auto *product = textLabel(QStringLiteral("صندوق زلورا"), TextStyle::title, std::nullopt, form);
    product->setFont(textFont(20, 800));
    brand->addWidget(product, 1);
    column->addLayout(brand);
    column->addSpacing(28);

    column->addWidget(
        textLabel(QStringLiteral("ورود به فروشگاه"), TextStyle::heading, std::nullopt, form));
    column->addSpacing(6);
    column->addWidget(
        textLabel(QStringLiteral("با همان ایمیل و رمزی وارد شوید که در سایت زلورا دارید."),
            TextStyle::body, QColor::fromRgb(colors::muted), form));
    column->addSpacing(24);

    m_email = new LabeledField(QStringLiteral("ایمیل"), emailKey, {}, form);
    makeLatin(m_email->edit(), Qt::ImhEmailCharactersOnly);
    column->addWidget(m_email);
    column->addSpacing(14);

    m_password = new LabeledField(QStringLiteral("رمز عبور"), passwordKey, {}, form);
    makeLatin(m_password->edit(), Qt::ImhHiddenText | Qt::ImhSensitiveData);
    m_reveal = m_password->edit()->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_reveal->setObjectName(revealKey);
    connect(m_reveal, &QAction::triggered, this, [this] {
        m_obscure = !m_obscure;
        _render();
    });
    column->addWidget(m_password);

    m_code = new LabeledField(QStringLiteral("کد ورود دومرحله‌ای"), codeKey,
        QStringLiteral("کد شش‌رقمی برنامهٔ احراز هویت، "
                       "یا یکی از کدهای بازیابی"),
        form);
    makeLatin(m_code->edit(), Qt::ImhPreferLatin);
    column->addSpacing(14);
    column->addWidget(m_code);

    // The error line brings its own gap, so that no gap is left while there is no error.
    m_errorBox = new QWidget(form);
    auto *errorColumn = new QVBoxLayout(m_errorBox);
    errorColumn->setContentsMargins(0, 14, 0, 0);
    m_errorLine
        = textLabel(QString(), TextStyle::body, QColor::fromRgb(colors::danger), m_errorBox);
    m_errorLine->setObjectName(errorKey);
    errorColumn->addWidget(m_errorLine);
    column->addWidget(m_errorBox);
    column->addSpacing(20);

    m_submit = new MainButton(
        QStringLiteral("ورود"), [this] { spawn(_submit()); }, QColor::fromRgb(colors::brand),
        submitKey, form);
    column->addWidget(m_submit);
    column->addSpacing(18);

    auto *footer = textLabel(
        QStringLiteral("این برنامه فقط صندوق فروش را باز می‌کند"),
        TextStyle::small, QColor::fromRgb(colors::muted), form);
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);
    column->addStretch(1);

    // What was said about a field goes once the field is corrected; the lines keep their room
    // while empty, so that the form never moves under the cashier's pointer.
    for (LabeledField *field : {m_email, m_password, m_code}) {
        connect(field->edit(), &QLineEdit::textEdited, this, [this, field] {
            field->setCheck({});
            if (m_error) {
                m_error.reset();
                _render();
            }
        });
    }
    for (QWidget *keep : {static_cast<QWidget *>(m_errorBox),
             form->findChild<QWidget *>(emailKey + QStringLiteral("-check")),
             form->findChild<QWidget *>(passwordKey + QStringLiteral("-check"))}) {
        QSizePolicy policy = keep->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        keep->setSizePolicy(policy);
    }
    for (const QString &key : {emailKey, passwordKey}) {
        auto *check = form->findChild<QLabel *>(key + QStringLiteral("-check"));
        check->setText(QStringLiteral("—"));
        check->setMinimumHeight(check->sizeHint().height()); // as tall empty as with its word
        check->clear();
    }

    connect(m_email->edit(), &QLineEdit::returnPressed, this,
        [this] { m_password->edit()->setFocus(Qt::TabFocusReason); });
    connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] {
        if (m_needCode)
            m_code->edit()->setFocus(Qt::TabFocusReason);
        else
            spawn(_submit());
    });
    connect(m_code->edit(), &QLineEdit::returnPressed, this, [this] { spawn(_submit()); });
    return form;
}

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown by the gate or with its window: the cashier types the address at once. In a window
    // not yet active, the field takes the focus when the window becomes active. A window
    // restored from the task bar (a spontaneous show) keeps the field the cashier was in.
    if (!event->spontaneous())
        (m_email->edit()->text().isEmpty() ? m_email : m_password)
            ->edit()
            ->setFocus(Qt::OtherFocusReason);
}

bool LoginScreen::_checkFields()
{
    const bool emailMissing = m_email->edit()->text().trimmed().isEmpty();
    // Blanks are a password's own characters: only a truly empty one is missing.
    const bool passwordMissing = m_password->edit()->text().isEmpty();
    m_email->setCheck(emailMissing ? QStringLiteral("ایمیل را وارد کنید.") : QString());
    m_password->setCheck(passwordMissing ? QStringLiteral("رمز عبور را وارد کنید.") : QString());
    if (emailMissing || passwordMissing)
        (emailMissing ? m_email : m_password)->edit()->setFocus(Qt::OtherFocusReason);
    return !emailMissing && !passwordMissing;
}

QCoro::Task<> LoginScreen::_submit()
{
    if (m_busy)
        co_return;
    if (!_checkFields())
        co_return;
    m_busy = true;
    m_error.reset();
    _render();

    QPointer<LoginScreen> self(this);
    std::optional<QString> code;
    if (m_needCode)
        code = m_code->edit()->text();
    try {
        co_await m_session.signIn(m_email->edit()->text(), m_password->edit()->text(), code);
    } catch (const ApiException &error) {
        if (self) {
            m_error = error.message;
            if (error.twoFactor && !m_needCode) {
                m_needCode = true;
                m_busy = false;
                _render();
                m_code->edit()->setFocus(Qt::OtherFocusReason);
                co_return;
            }
        }
    } catch (...) {
        if (self) {
            m_busy = false;
            _render();
        }
        throw;
    }
    if (!self)
        co_return;
    m_busy = false;
    _render();
    // Still here: the service said no. The cashier corrects the secret without a click.
    if (m_session.state() != SessionState::signedIn) {
        QLineEdit *again = m_needCode ? m_code->edit() : m_password->edit();
        again->setFocus(Qt::OtherFocusReason);
        again->selectAll();
    }
}

void LoginScreen::_render()
{
    for (LabeledField *field : {m_email, m_password, m_code})
        field->edit()->setEnabled(!m_busy);
    m_password->edit()->setEchoMode(m_obscure ? QLineEdit::Password : QLineEdit::Normal);
    // The eye shows what a tap does: open while the text is hidden, crossed while it shows.
    m_reveal->setIcon(
        icons::icon(m_obscure ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
            QColor::fromRgb(colors::muted)));
    m_reveal->setEnabled(!m_busy);
    m_code->setVisible(m_needCode);
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorBox->setVisible(m_error.has_value());
    m_submit->setBusy(m_busy);
}
