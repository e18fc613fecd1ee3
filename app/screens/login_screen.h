#pragma once

#include <QCoroTask>
#include <QWidget>

#include <optional>

class LabeledField;
class MainButton;
class QAction;
class QLabel;
class Session;

// The sign-in page: e-mail and password, and the second-factor code once the service asks
// for one. The checks run only on submit; while a sign-in runs every field is disabled.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    static inline const QString emailKey = QStringLiteral("login-email");
    static inline const QString passwordKey = QStringLiteral("login-password");
    static inline const QString codeKey = QStringLiteral("login-code");
    static inline const QString revealKey = QStringLiteral("login-reveal");
    static inline const QString errorKey = QStringLiteral("login-error");
    static inline const QString submitKey = QStringLiteral("login-submit");
    // Shown when the service ended the session (the token was revoked or has expired).
    static inline const QString endedText
        = QStringLiteral("نشست شما به پایان رسیده است. برای ادامه دوباره وارد شوید.");

    explicit LoginScreen(Session &session, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildForm();
    QCoro::Task<> _submit();
    bool _checkFields();
    void _render();

    Session &m_session;
    bool m_busy = false;
    bool m_needCode = false;
    bool m_obscure = true;
    std::optional<QString> m_error;

    LabeledField *m_email = nullptr;
    LabeledField *m_password = nullptr;
    LabeledField *m_code = nullptr;
    QAction *m_reveal = nullptr;
    QWidget *m_errorBox = nullptr;
    QLabel *m_errorLine = nullptr;
    MainButton *m_submit = nullptr;
};
