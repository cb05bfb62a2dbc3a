#pragma once
// Ctrl-C during `tetrafix track`: the first one is the progress dialog's Cancel; a second one
// ends the program at once, as the default action does, after removing the temporary files of the
// outputs in work.

namespace tfx {

// Installs the handler for its lifetime; the previous one comes back after. A SIGINT ignored on
// entry stays ignored.
class CtrlCScope {
public:
    CtrlCScope();
    ~CtrlCScope();
    CtrlCScope(const CtrlCScope&) = delete;
    CtrlCScope& operator=(const CtrlCScope&) = delete;

private:
    struct Saved;
    Saved* saved_;
};

// A first Ctrl-C has come since the scope began.
bool Interrupted();

}  // namespace tfx
