#pragma once

class QWidget;

// Sets up a window or panel from its interface file, resources/ui/<name>.ui, which the build compiles
// (uic) into the form class Ui::<name>: its widgets are typed members of the form, so a widget renamed in
// the file breaks the build instead of going missing at run time. The file's top widget class is the one
// the caller makes and hands in. Its labels show plain text, names and messages from outside included,
// unless the file asks for rich text.
class InterfaceForm {
public:
    template <class Form, class Widget> static void setUp(Form &form, Widget *widget) {
        form.setupUi(widget);
        makeLabelsPlain(widget);
    }

    // Labels left to guess at their text's format (the default) show plain text.
    static void makeLabelsPlain(QWidget *root);
};
