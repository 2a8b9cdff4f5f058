// What every kaz does once its window and sound are there, on the desktop and in the
// browser alike: the long-lived sound manager, the table's and the title's scenes, and the
// title first.
#pragma once

namespace kaz {

class App;

void startScenes(App& app);

}  // namespace kaz
