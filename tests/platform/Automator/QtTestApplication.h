#pragma once
// The QApplication of a test executable: made on first use, deleted when the tests end (a
// static QApplication would outlive Qt's own globals).

class QApplication;

QApplication& qtTestApplication();
