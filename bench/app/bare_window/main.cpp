// The toolkit's floor: a program that maps one empty window and waits.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Fenetre nue");
    window.resize(1216, 972);
    window.show();
    return app.exec();
}
