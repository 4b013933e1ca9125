// The baseline: a bare Qt window with a text box, started the same way and
// quit after its first show.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("Text1"));
    edit.resize(605, 334);
    edit.show();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
