/*
 * Stores each call in a list and sends nothing. An entry's index is its call order, and the same
 * index is what find() and unfinished() return and what answer() and fail() take to complete the
 * stored result. Blocking calls cannot wait for the test, so they draw on a queue that must be
 * filled beforehand.
 */
#pragma once

#include "platform/http/HttpClient.h"

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// Records every request and lets a test answer, fail or hold each one, in any
// order. Answers reach the waiting tasks at the next frame's hand-over.
class FakeHttpClient final : public HttpClient {
public:
    struct Request {
        std::string method; // "GET", "POST", "BLOCKING GET", "DOWNLOAD"
        std::string url;
        std::string body;   // the exact form body of a POST
        engine::Pending<HttpResponse> result;
        bool finished = false;
    };

    engine::Pending<HttpResponse> get(const std::string& url) override { return add("GET", url, ""); }
    engine::Pending<HttpResponse> postForm(const std::string& url, const std::vector<FormField>& fields) override
    {
        return add("POST", url, encodeForm(fields));
    }
    engine::Pending<HttpResponse> download(const std::string& url) override { return add("DOWNLOAD", url, ""); }

    HttpResponse getBlocking(const std::string& url, double timeoutSeconds) override
    {
        // Marked finished from the start, so it is not listed by unfinished(), and answer() or
        // fail() on it throws.
        Request request { "BLOCKING GET", url, "", {}, true };
        requests_.push_back(request);
        lastBlockingTimeout = timeoutSeconds;
        if (blockingAnswers.empty())
            return HttpResponse { true, "Cannot connect to destination host", 0, "" };
        HttpResponse response = blockingAnswers.front();
        blockingAnswers.pop_front();
        return response;
    }

    // Only counts the calls; results are completed by answer() and fail(), not here.
    void pump() override { ++pumps; }

    std::vector<Request>& requests() { return requests_; }
    // The reference is good only until the next request is recorded, since the vector may then
    // move its entries.
    Request& request(std::size_t index)
    {
        if (index >= requests_.size())
            throw std::out_of_range("no request " + std::to_string(index));
        return requests_[index];
    }
    // With no requests the index wraps to the largest size_t, which request() rejects with
    // out_of_range.
    Request& last() { return request(requests_.size() - 1); }
    std::size_t count() const { return requests_.size(); }
    // Requests whose URL ends with the given text.
    std::vector<std::size_t> find(const std::string& suffix) const
    {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < requests_.size(); ++i) {
            const auto& url = requests_[i].url;
            // The size test comes first because the subtraction would wrap for a URL shorter than
            // the suffix. An empty suffix matches every request.
            if (url.size() >= suffix.size() && url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(i);
        }
        return found;
    }
    std::vector<std::size_t> unfinished() const
    {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < requests_.size(); ++i) {
            if (!requests_[i].finished)
                found.push_back(i);
        }
        return found;
    }

    // An error status such as 404 is still an answer, with connectionError false, even for a
    // download; use fail() for a failed one.
    void answer(std::size_t index, std::string body, long status = 200)
    {
        finish(index, HttpResponse { false, "", status, std::move(body) });
    }
    void fail(std::size_t index, std::string error = "Cannot connect to destination host")
    {
        finish(index, HttpResponse { true, std::move(error), 0, "" });
    }

    // Answers for getBlocking, in order; none left means a connection failure.
    std::deque<HttpResponse> blockingAnswers;
    double lastBlockingTimeout = 0;
    int pumps = 0;

private:
    engine::Pending<HttpResponse> add(const char* method, const std::string& url, std::string body)
    {
        requests_.push_back(Request { method, url, std::move(body), {}, false });
        // The caller gets a copy, while the entry keeps its own for finish() to complete.
        return requests_.back().result;
    }
    void finish(std::size_t index, HttpResponse response)
    {
        Request& r = request(index);
        // A result is completed once; a second answer to the same index is a mistake in the test
        // and throws.
        if (r.finished)
            throw std::logic_error("request " + std::to_string(index) + " already finished");
        r.finished = true;
        r.result.complete(std::move(response));
    }

    std::vector<Request> requests_;
};

} // namespace platform
