// A person who presses Enter at every box, for the tests of the chains of
// boxes the window opens.
#pragma once

#include <vector>

#include <QAbstractButton>
#include <QStringList>
#include <QTest>

#include "toolkit/widgets/message_box.h"

// Answers every box as Enter does: the box is shown and gets a real Return
// key press; the button that press clicked is the answer. Past `limit` boxes
// a box is closed without a button, so that a chain that goes round fails
// the test instead of hanging it.
class enter_at_every_box
{
public:
    explicit enter_at_every_box(int limit = 12)
    {
        previous = zev::message_box::set_responder([this, limit](zev::message_box& box) {
            titles.push_back(box.windowTitle());
            texts.push_back(box.text());
            QWidget* const over = box.parentWidget();
            over_shown_window.push_back(over != nullptr && over->window()->isVisible());
            if (int(titles.size()) > limit)
                return -1;
            box.show();
            QTest::keyClick(&box, Qt::Key_Return);
            QAbstractButton* clicked = box.clickedButton();
            box.hide();
            const int answer = clicked != nullptr ? int(box.standardButton(clicked)) : -1;
            answers.push_back(answer);
            return answer;
        });
    }
    ~enter_at_every_box() { zev::message_box::set_responder(previous); }
    enter_at_every_box(const enter_at_every_box&) = delete;
    enter_at_every_box& operator=(const enter_at_every_box&) = delete;

    QStringList titles;
    QStringList texts;
    // For each box, whether it stood over a window on the screen.
    std::vector<bool> over_shown_window;
    std::vector<int> answers;

private:
    zev::message_box::responder previous;
};
