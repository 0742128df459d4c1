// The floor for any Qt Widgets program: an empty window of tonewick's size,
// built with the same compiler, flags and Qt. With --text it also shows one
// push button with a caption: the floor for a window that draws any text,
// which brings in fontconfig, FreeType and HarfBuzz.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <cstring>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setFixedSize(232, 178);
    if (argc > 1 && !std::strcmp(argv[1], "--text"))
        (new QPushButton(QStringLiteral("Stop"), &window))->setGeometry(128, 144, 89, 25);
    window.show();
    return app.exec();
}
