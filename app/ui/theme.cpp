/*
 * Builds and installs the app's look: fonts from resources, a palette, a style that hides mnemonic
 * underlines, and a style sheet. The sheet is written with %name colour placeholders swapped for
 * hex values, then gets per-tone button rules. applyTheme may run more than once: the proxy style
 * and the wheel filter are added only the first time.
 */
#include "theme.h"

#include "colors.h"
#include "text.h"
#include "tone.h"
#include "wheel_guard.h"

#include <QApplication>
#include <QFontDatabase>
#include <QProxyStyle>
#include <QStyle>

namespace {

// Persian letters join: an underlined mnemonic cuts a word in two («ن_ام» in Qt's print dialog).
// The keys still work; they are only not drawn.
class PlainMnemonics : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returned) const override
    {
        // Returning 0 drops the underline only; every other hint goes to the base style.
        if (hint == SH_UnderlineShortcut)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QString hex(QRgb colour)
{
    // HexRgb drops alpha, giving the #rrggbb form the style sheet takes.
    return QColor::fromRgba(colour).name(QColor::HexRgb);
}

} // namespace

bool loadFonts()
{
    // A function-local static: the faces are registered once per process, and later calls return
    // the first result without adding them again.
    static const bool loaded = [] {
        bool all = true;
        for (const char *face : {"Regular", "Bold", "ExtraBold"}) {
            const QString path
                = QStringLiteral(":/fonts/Vazirmatn-%1.ttf").arg(QLatin1String(face));
            // addApplicationFont returns -1 on failure. The call comes before `&& all`, so it
            // still runs after an earlier face failed; the result is false if any face failed.
            all = QFontDatabase::addApplicationFont(path) >= 0 && all;
        }
        return all;
    }();
    return loaded;
}

Theme zvTheme()
{
    Theme theme;
    // The body step becomes the application's default font.
    theme.font = textFont(TextStyle::body);

    QPalette &p = theme.palette;
    const QColor ink = QColor::fromRgb(colors::ink);
    p.setColor(QPalette::Window, QColor::fromRgb(colors::page));
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor::fromRgb(colors::page));
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::Button, Qt::white);
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor::fromRgb(colors::brand));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor::fromRgb(colors::faint));
    p.setColor(QPalette::Link, QColor::fromRgb(colors::brand));
    p.setColor(QPalette::ToolTipBase, ink);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor::fromRgb(colors::softGrey));
    p.setColor(QPalette::Mid, QColor::fromRgb(colors::line));
    p.setColor(QPalette::Dark, QColor::fromRgb(colors::outline));
    p.setColor(QPalette::Shadow, QColor::fromRgb(colors::muted));
    // Only these three roles get a disabled colour; setColor without a group sets every group, so
    // other roles look the same when disabled.
    for (const QPalette::ColorRole role :
        {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor::fromRgb(colors::faint));

    // Rules select on dynamic properties (error, zvButton, zvSize, zvTone), so a widget whose
    // property changes after it is polished needs repolish. The focus rule trades a pixel of
    // padding for the thicker border, 1 + 14 = 2 + 13, so the text does not shift.
    theme.styleSheet = QStringLiteral(R"(
QDialog, QMenu { background: white; }
QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox {
    background: white; color: %ink; border: 1px solid %line; border-radius: 12px;
    padding: 0px 14px; min-height: 46px; selection-background-color: %brand;
    selection-color: white;
}
QPlainTextEdit, QTextEdit { padding: 10px 14px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus {
    border: 2px solid %brand; padding: 0px 13px;
}
QLineEdit[error="true"] { border: 1.5px solid %danger; }
QLineEdit[error="true"]:focus { border: 2px solid %danger; }
QLineEdit:disabled, QComboBox:disabled { color: %muted; background: %page; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox QAbstractItemView {
    background: white; border: 1px solid %line; selection-background-color: %brandSoft;
    selection-color: %ink; outline: none;
}
QPushButton {
    font-size: 15px; font-weight: 700; border-radius: 12px; min-height: 48px;
    padding: 0px 20px; color: %ink; background: transparent; border: 1px solid %outline;
}
QPushButton:hover { background: %page; }
QPushButton:pressed { background: %softGrey; }
QPushButton:disabled { color: %faint; border-color: %line; }
QPushButton[zvButton="filled"] { background: %brand; color: white; border: none; }
QPushButton[zvButton="filled"]:hover { background: #1A9A83; }
QPushButton[zvButton="filled"]:pressed { background: %darkBrand; }
QPushButton[zvButton="filled"]:disabled { background: %softGrey; color: %faint; }
QPushButton[zvButton="text"] {
    color: %brand; border: none; min-height: 36px; padding: 0px 12px;
}
QPushButton[zvButton="text"]:hover { background: %brandSoft; }
QPushButton[zvSize="compact"] { min-height: 34px; padding: 0px 14px; font-size: 13px; }
QPushButton[zvSize="bar"] { min-height: 0px; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }
QScrollBar::handle:vertical { background: %outline; border-radius: 2px; min-height: 32px; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }
QScrollBar::handle:horizontal { background: %outline; border-radius: 2px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QMenu { border: 1px solid %line; border-radius: 12px; padding: 6px; }
QMenu::item { padding: 8px 16px; border-radius: 8px; color: %ink; }
QMenu::item:selected { background: %brandSoft; }
QToolTip { background: %ink; color: white; border: none; padding: 6px 10px; }
QProgressBar { background: %softGrey; border: none; border-radius: 3px; max-height: 6px; }
QProgressBar::chunk { background: %brand; border-radius: 3px; }
)");
    const std::pair<const char *, QRgb> names[] = {
        {"%brand", colors::brand},
        {"%darkBrand", colors::darkBrand},
        {"%danger", colors::danger},
        {"%ink", colors::ink},
        {"%muted", colors::muted},
        {"%faint", colors::faint},
        {"%softGrey", colors::softGrey},
        {"%line", colors::line},
        {"%outline", colors::outline},
        {"%page", colors::page},
        {"%brandSoft", colors::brandSoft},
    };
    // Longest names first, so that "%brandSoft" is not taken for "%brand" followed by "Soft".
    std::vector<std::pair<const char *, QRgb>> ordered(std::begin(names), std::end(names));
    // Ties in length need no order, since none of the names is a prefix of another of the same
    // length. The replace is case-sensitive, so "%darkBrand" is not matched by "%brand".
    std::sort(ordered.begin(), ordered.end(),
        [](const auto &a, const auto &b) { return qstrlen(a.first) > qstrlen(b.first); });
    for (const auto &[name, colour] : ordered)
        theme.styleSheet.replace(QLatin1String(name), hex(colour));
    // Buttons may take a tone: filled in its strong colour, or text in it.
    for (const Tone tone : allTones()) {
        const ToneColors colours = toneColors(tone);
        // %1 takes the look's name from buttonLook and %2 the tone's name.
        const QString selector = QStringLiteral("QPushButton[zvButton=\"%1\"][zvTone=\"%2\"]");
        const QLatin1String name(toneName(tone));
        // These rules come after the base ones and have two attribute selectors, so they outweigh
        // the one-attribute zvButton rules. Pressed filled is the strong colour darkened by a
        // fifth; a text button's hover is the soft colour darkened by 4%.
        theme.styleSheet += QStringLiteral("%1 { background: %2; color: white; }\n"
                                           "%1:pressed { background: %3; }\n"
                                           "%4 { color: %2; }\n%4:hover { background: %5; }\n")
                                .arg(selector.arg(QLatin1String(buttonLook::filled), name),
                                    colours.strong.name(), colours.strong.darker(120).name(),
                                    selector.arg(QLatin1String(buttonLook::text), name),
                                    colours.soft.darker(104).name());
    }
    // A button that cannot be pressed says so, whatever its tone.
    theme.styleSheet += QStringLiteral(
        "QPushButton[zvButton=\"text\"]:disabled, QPushButton[zvButton=\"text\"][zvTone]:disabled"
        " { color: %1; background: transparent; }\n"
        "QPushButton[zvButton=\"filled\"][zvTone]:disabled { background: %2; color: %1; }\n")
                            .arg(hex(colors::faint), hex(colors::softGrey));
    return theme;
}

void applyTheme(QApplication &application)
{
    // Fonts are registered before the theme's font is set, so the family textFont names can be
    // found.
    loadFonts();
    const Theme theme = zvTheme();
    application.setFont(theme.font);
    application.setPalette(theme.palette);
    // The application property records that the proxy style is in place, so later calls make no
    // second style.
    if (!application.property("zvPlainMnemonics").toBool()) {
        application.setProperty("zvPlainMnemonics", true);
        application.setStyle(new PlainMnemonics);
    }
    // Set last; a new sheet replaces the whole previous one.
    application.setStyleSheet(theme.styleSheet);
    // Installed only when the application has no WheelGuard child yet, so repeated calls leave one
    // filter. It is parented to the application.
    if (!application.findChild<WheelGuard *>(QString(), Qt::FindDirectChildrenOnly))
        application.installEventFilter(new WheelGuard(&application));
}

// Re-applies style sheet rules after a property they select on changes; Qt does not re-evaluate
// property selectors by itself.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
