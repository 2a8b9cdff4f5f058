// A web host inside the test process (cpp-httplib on 127.0.0.1, a free port) that plays
// the login host (device codes and tokens), the Graph API (the user's id and first name,
// pictures), the redirect file and the game server's scripts. A test sets what each part
// answers and reads back every request the host saw. It also drives an app's frames until
// a condition holds, waiting on the network between frames rather than sleeping.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <httplib.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/App.h"
#include "platform/web/WebRequests.h"

namespace kaz::test {

struct SeenRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;
    std::multimap<std::string, std::string> params;
    httplib::Headers headers;
    std::string body;
};

// A PNG of one colour, made in memory.
inline std::string solidPng(int width, int height, Uint8 r, Uint8 g, Uint8 b) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, r, g, b, 255));
    std::vector<char> buffer(static_cast<std::size_t>(width * height) * 4U + 4096U);
    SDL_RWops* out = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    IMG_SavePNG_RW(surface, out, 0);
    const auto size = static_cast<std::size_t>(SDL_RWtell(out));
    SDL_RWclose(out);
    SDL_FreeSurface(surface);
    return std::string(buffer.data(), size);
}

class TestHost {
public:
    // What the token endpoint answers to each poll, in turn; "pending" once they run out.
    enum class Poll { Pending, SlowDown, Grant, Deny, Expired, ServerError, EmptyGrant };
    enum class PictureMode { Good, Broken, Oversized, Missing };

    TestHost() {
        std::string defaultPicture = solidPng(64, 64, 230, 40, 200);
        picture = defaultPicture;
        server.new_task_queue = [] { return new httplib::ThreadPool(4); };
        server.set_keep_alive_max_count(1);  // no idle connection holds up the host's stop
        server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            SeenRequest seen;
            seen.method = request.method;
            seen.target = request.target;
            seen.path = request.path;
            seen.params = request.params;
            seen.headers = request.headers;
            seen.body = request.body;
            const std::lock_guard lock(mutex);
            mRequests.push_back(std::move(seen));
        });
        // Counted before the answer goes out, so a client that has its answer finds it counted.
        server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            const std::lock_guard lock(mutex);
            ++mHits[request.path];
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.Post("/device/code", [this](const httplib::Request&, httplib::Response& res) {
            const std::lock_guard lock(mutex);
            res.set_content(deviceAnswer.empty() ? defaultDeviceAnswer() : deviceAnswer,
                            "application/json");
        });
        server.Post("/token", [this](const httplib::Request&, httplib::Response& res) {
            const std::lock_guard lock(mutex);
            Poll next = Poll::Pending;
            if (!polls.empty()) {
                next = polls.front();
                polls.pop_front();
            }
            tokenAnswer(next, res);
        });
        server.Get("/me", [this](const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard lock(mutex);
            if (req.get_header_value("Authorization") != "Bearer " + token) {
                res.status = 401;
                res.set_content(R"({"error":{"message":"Invalid OAuth access token."}})",
                                "application/json");
                return;
            }
            res.set_content(R"({"id":")" + userId + R"("})", "application/json");
        });
        server.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard lock(mutex);
            res.set_content(nameAnswer.empty()
                                ? R"({"first_name":"Robin","id":")" + userId + R"("})"
                                : nameAnswer,
                            "application/json");
            (void)req;
        });
        server.Get(R"(/(\d+)/picture)", [this](const httplib::Request&, httplib::Response& res) {
            const std::lock_guard lock(mutex);
            if (!pictureRedirect.empty()) {
                res.set_redirect(pictureRedirect, 302);
                return;
            }
            switch (pictureMode) {
                case PictureMode::Good:
                    res.set_content(picture, "image/png");
                    break;
                case PictureMode::Broken:
                    res.set_content("<html>not a picture</html>", "image/png");
                    break;
                case PictureMode::Oversized:
                    res.set_content(picture + std::string(3U * 1024U * 1024U, 'x'), "image/png");
                    break;
                case PictureMode::Missing:
                    res.status = 404;
                    break;
            }
        });
        // Where a picture lives once a redirect has sent the client there.
        server.Get(R"(/moved/(\d+)/picture)",
                   [this](const httplib::Request&, httplib::Response& res) {
                       const std::lock_guard lock(mutex);
                       res.set_content(picture, "image/png");
                   });
        server.Get("/redirect.json", [this](const httplib::Request&, httplib::Response& res) {
            const std::lock_guard lock(mutex);
            res.status = redirectStatus;
            res.set_content(redirectFile, "application/json");
        });
        server.Get("/script", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("players: Ann, Bo", "text/plain");
        });
        server.Post("/profile", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            res.set_content("late", "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        mThread = std::thread([this] { server.listen_after_bind(); });
        // Stopping works only once the accept loop runs.
        while (!server.is_running()) {
            std::this_thread::yield();
        }
    }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;
    ~TestHost() {
        server.stop();
        mThread.join();
    }

    [[nodiscard]] std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    // Every request so far, once each one counted has been written down too (the host
    // writes a request down just after its answer went out).
    [[nodiscard]] std::vector<SeenRequest> seen() {
        for (int tries = 0; tries < 2000; ++tries) {
            {
                const std::lock_guard lock(mutex);
                int counted = 0;
                for (const auto& [path, n] : mHits) {
                    counted += n;
                }
                if (mRequests.size() >= static_cast<std::size_t>(counted)) {
                    return mRequests;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::lock_guard lock(mutex);
        return mRequests;
    }
    [[nodiscard]] int count(const std::string& path) {
        const std::lock_guard lock(mutex);
        auto it = mHits.find(path);
        return it != mHits.end() ? it->second : 0;
    }
    void queuePolls(std::initializer_list<Poll> answers) {
        const std::lock_guard lock(mutex);
        polls.insert(polls.end(), answers);
    }

    // Runs frames of the app (1/60 s of its clock each) until `done` holds or the limit of
    // frames passes; between frames it waits for the network while requests are open.
    static bool pump(App& app, const std::function<bool()>& done, int frames = 600) {
        for (int i = 0; i < frames; ++i) {
            if (done()) {
                return true;
            }
            if (WebRequests::of(app).inFlight() > 0) {
                WebRequests::of(app).waitForActivity(20);
            } else {
                // Nothing on the network: a picture may be decoding on its thread.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            app.advance(1.0 / 60.0);
        }
        return done();
    }
    // Runs frames until no request is open.
    static bool settle(App& app, int frames = 600) {
        return pump(
            app, [&app] { return WebRequests::of(app).inFlight() == 0; }, frames);
    }

    // The host's parts, set by the tests (under the lock while the host runs).
    std::mutex mutex;
    std::string token = "tok-123";
    std::string userId = "1001";
    std::string deviceAnswer;  // empty: the default below
    int expiresIn = 600;
    int interval = 2;
    std::deque<Poll> polls;
    std::string nameAnswer;  // empty: {"first_name":"Robin"}
    std::string picture;
    PictureMode pictureMode = PictureMode::Good;
    std::string pictureRedirect;  // set: a picture request is redirected there
    std::string redirectFile = "{}";
    int redirectStatus = 200;
    httplib::Server server;
    int port = 0;

private:
    [[nodiscard]] std::string defaultDeviceAnswer() const {
        return R"({"device_code":"dev-77","user_code":"WDJB-MJHT","verification_uri":")" +
               url("/activate") + R"(","verification_uri_complete":")" +
               url("/activate?user_code=WDJB-MJHT") + R"(","expires_in":)" +
               std::to_string(expiresIn) + R"(,"interval":)" + std::to_string(interval) + "}";
    }
    void tokenAnswer(Poll poll, httplib::Response& res) const {
        const auto error = [&res](const char* code) {
            res.status = 400;
            res.set_content(std::string(R"({"error":")") + code + R"(","error_description":"x"})",
                            "application/json");
        };
        switch (poll) {
            case Poll::Pending:
                error("authorization_pending");
                break;
            case Poll::SlowDown:
                error("slow_down");
                break;
            case Poll::Deny:
                error("access_denied");
                break;
            case Poll::Expired:
                error("expired_token");
                break;
            case Poll::ServerError:
                res.status = 500;
                res.set_content("oops", "text/plain");
                break;
            case Poll::EmptyGrant:
                res.set_content(R"({"token_type":"bearer"})", "application/json");
                break;
            case Poll::Grant:
                res.set_content(R"({"access_token":")" + token +
                                    R"(","token_type":"bearer","expires_in":5183944})",
                                "application/json");
                break;
        }
    }

    std::vector<SeenRequest> mRequests;
    std::map<std::string, int> mHits;
    std::thread mThread;
};

}  // namespace kaz::test
