#include "frm_splash.h"

#include "center_form.h"
#include "icons.h"
#include "twips.h"

#include <QLabel>
#include <QPushButton>

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setAccessibleName(tr("Velmor is starting"));
    setFixedSize(twipsToPixels(6000), twipsToPixels(2325));

    // Created first, so it lies on top of the button that fills the window.
    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipsToPixels(105), twipsToPixels(90), twipsToPixels(5775),
                          twipsToPixels(2115));
    Picture1->setPixmap(splashPicture(devicePixelRatioF()));
    Picture1->setAccessibleName(tr("The Velmor Words: Study Tool"));

    Command1 = new QPushButton(QStringLiteral("Command1"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(0, 0, width(), height());
    Command1->setFocusPolicy(Qt::NoFocus);
    Command1->lower();

    // Load: centre it. The stacking call the original made only keeps the
    // splash above other windows; WindowStaysOnTopHint does that.
    CenterForm(*this);
}
