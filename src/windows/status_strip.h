#pragma once
// The status strip: the thin, borderless, always-on-top window that lies on the taskbar and shows
// the bell day's text, with arrows at its ends to step through the schemes. Every text is shown
// whole and readable on any background.

#include "core/settings.h"

#include <QWidget>

class QLabel;

namespace kk {

class StatusStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 302;
    static constexpr int kHeight = 40;
    static constexpr int kArrowWidth = 15;
    // The text is made smaller down to this size before the strip grows wider.
    static constexpr int kLargestPixels = 13;
    static constexpr int kSmallestPixels = 11;

    explicit StatusStrip(QWidget *parent = nullptr);

    // The text as the bell day wrote it, lines joined by CR LF.
    void showStatus(const QString &text);
    QString statusText() const { return m_statusText; }

    void setTextColour(TextColour colour);
    // The arrows of the text's colour are shown while there are schemes to step through.
    void setArrowsShown(bool shown);

Q_SIGNALS:
    void previousSchemeClicked();
    void nextSchemeClicked();
    void doubleClicked();
    // The strip grew or shrank to fit its text: it is placed again about its anchor.
    void resized();
    // The strip is the program's main window: closing it ends the program.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *makeArrow(const char *name, const QString &glyph, const QColor &colour, bool left);
    void updateArrows();
    void fitText();

    QLabel *m_statusLabel = nullptr;
    QLabel *m_lightPreviousArrow = nullptr;
    QLabel *m_lightNextArrow = nullptr;
    QLabel *m_darkPreviousArrow = nullptr;
    QLabel *m_darkNextArrow = nullptr;
    QString m_statusText;
    TextColour m_colour = TextColour::White;
    bool m_arrowsShown = false;
};

} // namespace kk
