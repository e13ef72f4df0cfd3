// The floor of the start-up benchmark: a bare Qt Widgets main window with a menu bar, a list and a
// line edit, which is the least a Qt desktop window costs to start and hold.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Start-up floor"));
    window.menuBar()
        ->addMenu(QStringLiteral("File"))
        ->addAction(QStringLiteral("Quit"), &app, &QApplication::quit);
    auto *central = new QWidget(&window);
    auto *layout = new QVBoxLayout(central);
    auto *list = new QListWidget(central);
    for (int i = 0; i < 10; ++i)
        list->addItem(QStringLiteral("Item %1").arg(i + 1));
    layout->addWidget(list);
    layout->addWidget(new QLineEdit(central));
    window.setCentralWidget(central);
    window.resize(300, 400);
    window.show();
    return QApplication::exec();
}
