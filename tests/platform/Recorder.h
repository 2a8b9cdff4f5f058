// A component that writes down every step of its life, for lifecycle tests.
#pragma once

#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Node.h"

namespace kaz::testing {

// Writes a line of label and step into a log owned by the test for its lifecycle calls, and counts
// updates and taps. Only the first update is logged, which keeps expected logs independent of the
// number of frames. The log is held by reference and must outlive the component, since onDestroy
// still writes to it.
class Recorder : public Component {
public:
    Recorder(Node& node, std::vector<std::string>& log, std::string label)
        : Component(node), mLog(log), mLabel(std::move(label)) {}

    int updates = 0;
    int taps = 0;

    void onTap() override { ++taps; }

protected:
    void awake() override { note("awake"); }
    void onEnable() override { note("enable"); }
    void start() override { note("start"); }
    void update(float /*dt*/) override {
        if (updates++ == 0) {
            note("update");
        }
    }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }

private:
    void note(const char* what) { mLog.push_back(mLabel + " " + what); }

    std::vector<std::string>& mLog;
    std::string mLabel;
};

}  // namespace kaz::testing
