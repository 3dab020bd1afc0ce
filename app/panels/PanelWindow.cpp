/*
 * Shows a plain tool window whose label carries the title; Navigate only records the address and
 * writes it under that title, loading nothing.
 */
#include "app/panels/PanelWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/Text.h"

CPanelWindow::CPanelWindow(QWidget* frame, const std::string& name, int width, int height)
    : QWidget(frame, Qt::Tool), m_name(name)
{
    setWindowTitle(Platform::ToQString(name));
    resize(width, height);
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_label->setText(Platform::ToQString(name));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
}

void CPanelWindow::Show()
{
    show();
    raise();
}

void CPanelWindow::Hide()
{
    hide();
}

void CPanelWindow::MoveTo(int x, int y, int width, int height)
{
    setGeometry(x, y, width, height);
}

void CPanelWindow::CentreOnDesktop()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desktop = screen->availableGeometry();
    // QRect::center() halves the inclusive edges: on a 1920 x 1040 area at the origin it is (959,
    // 519), so a 400 x 300 window lands at (759, 369).
    move(desktop.center() - QPoint(width() / 2, height() / 2));
}

void CPanelWindow::Navigate(const std::string& url)
{
    m_url = url;
    m_label->setText(Platform::ToQString(m_name + "\n" + url));
}
