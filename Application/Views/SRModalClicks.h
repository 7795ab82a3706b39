#pragma once
// The controller window's views take no clicks while the application runs a modal window:
// the click only brings the application to the front. Main thread.

namespace AppKit {
class View;
}

// True (and the application activated) when a modal window runs; the caller then answers
// that no view was hit.
bool swallowClickWhileModal();
