// Stand-ins for the driver's engine, view and format choice: the engine raises its events on
// a thread of its own, as the real one does, and records what the driver asked of it.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/core/batch_driver.h"

namespace vellasto::test {

class FakeEngine : public BatchEngine {
public:
    struct Task {
        std::string Input;
        std::string Output;
        TInputOptions InputOptions;
        TOutputOptions OutputOptions;
        bool Stopped = false;  // stopped before it started
    };

    ~FakeEngine() override { Join(); }

    // Inputs that fail to open, outputs that cannot be set, inputs whose run fails.
    std::set<std::string> FailOpen, FailOutput, FailRun;
    // Running tasks wait for Release() or a stop.
    std::atomic<bool> Hold{false};

    // The current list by task number (numbers stay when a task is removed, as promised).
    std::map<int, Task> Tasks;
    std::vector<Task> Outputs;    // every task that got its output, in order
    std::vector<int> StartCalls;  // concurrency of every StartTasks
    int RunCalls = 0;             // RunTask calls
    size_t MostTasksListed = 0;   // the longest the list has been
    int PauseCalls = 0, ResumeCalls = 0, StopCalls = 0, RemoveCalls = 0;

    void SetEvents(BatchEngineEvents* events) override {
        std::lock_guard lock(eventsLock_);
        events_ = events;
    }
    void ClearTasks() override {
        Stop();
        Join();
        Tasks.clear();
        nextNumber_ = 0;
    }
    int AddInputFile(const std::string& fileName, TInputOptions& options) override {
        if (FailOpen.count(fileName)) {
            lastError_ = fileName + ": no such file or directory";
            return -1;
        }
        const int number = nextNumber_++;
        Tasks[number] = {fileName, "", options, {}};
        MostTasksListed = std::max(MostTasksListed, Tasks.size());
        return number;
    }
    bool SetOutputFile(int index, const std::string& fileName, TOutputOptions& options) override {
        if (FailOutput.count(Tasks.at(index).Input)) {
            lastError_ = "Frame size must be a multiple of 2";
            return false;
        }
        Tasks[index].Output = fileName;
        Tasks[index].OutputOptions = options;
        Outputs.push_back(Tasks[index]);
        return true;
    }
    void RemoveTask(int index) override {
        ++RemoveCalls;
        if (Tasks.erase(index) == 0) throw std::out_of_range("List index out of bounds");
    }
    bool StartTasks(int concurrency) override {
        StartCalls.push_back(concurrency);
        Join();
        if (Tasks.empty()) return true;
        {
            std::lock_guard lock(runLock_);
            stop_ = false;
            release_ = false;
        }
        std::vector<std::pair<int, Task>> tasks(Tasks.begin(), Tasks.end());
        for (auto& [number, task] : Tasks) task.Stopped = false;
        workers_.emplace_back([this, tasks] {
            for (const auto& [number, task] : tasks) RunOne(number, task);
            Emit([](BatchEngineEvents& e) { e.EngineTerminate(-1, true, false, ""); });
        });
        return true;
    }
    bool RunTask(int index) override {
        ++RunCalls;
        const Task task = Tasks.at(index);
        {
            std::lock_guard lock(runLock_);
            stop_ = false;
        }
        workers_.emplace_back([this, index, task] { RunOne(index, task); });
        return true;
    }
    void StopTasks() override {
        ++StopCalls;
        Stop();
        // As the engine does: tasks not started yet end at once when they are started.
        for (auto& [number, task] : Tasks) task.Stopped = true;
    }
    void PauseTasks() override { ++PauseCalls; }
    void ResumeTasks() override { ++ResumeCalls; }
    std::string LastError() const override { return lastError_; }

    void Release() {
        std::lock_guard lock(runLock_);
        release_ = true;
        wake_.notify_all();
    }
    // Tasks running now, and the most that ran at once.
    int Running() const {
        std::lock_guard lock(runLock_);
        return running_;
    }
    int MostRunning() const {
        std::lock_guard lock(runLock_);
        return mostRunning_;
    }

private:
    void Stop() {
        std::lock_guard lock(runLock_);
        stop_ = true;
        wake_.notify_all();
    }
    void Join() {
        for (auto& worker : workers_) worker.join();
        workers_.clear();
    }
    void Emit(const std::function<void(BatchEngineEvents&)>& event) {
        std::lock_guard lock(eventsLock_);
        if (events_) event(*events_);
    }
    void RunOne(int index, const Task& task) {
        bool stopped = false;
        {
            std::unique_lock lock(runLock_);
            mostRunning_ = std::max(mostRunning_, ++running_);
            if (Hold) wake_.wait(lock, [this] { return stop_ || release_; });
            stopped = stop_ || task.Stopped;
        }
        if (!stopped) {
            Emit([&](BatchEngineEvents& e) {
                e.EngineProgress({index, 12, 25, 1500, 2.0f, 300.0f, 123456, 3000});
            });
        }
        const bool fails = !stopped && FailRun.count(task.Input) > 0;
        // A run that started writes its output (the temporary file the driver named), as the
        // engine does, stopped or not; a failed one removes it.
        if (!task.Stopped && !fails && !task.Output.empty()) std::ofstream(task.Output) << "x";
        {
            std::lock_guard lock(runLock_);
            --running_;
        }
        Emit([&](BatchEngineEvents& e) {
            e.EngineTerminate(index, !stopped && !fails, fails, fails ? "Run failed" : "");
        });
    }

    std::mutex eventsLock_;
    BatchEngineEvents* events_ = nullptr;
    mutable std::mutex runLock_;
    std::condition_variable wake_;
    bool stop_ = false, release_ = false;
    int running_ = 0, mostRunning_ = 0;
    int nextNumber_ = 0;
    std::vector<std::thread> workers_;
    std::string lastError_;
};

class FakeView : public BatchView {
public:
    std::vector<std::string> Messages;   // information boxes
    std::vector<std::string> Questions;  // confirmation boxes
    bool Answer = true;                  // the answer to every question
    std::optional<std::string> FolderChoice;
    std::vector<int> ProgressBar;
    std::string StatusText1;
    int DisableCount = 0, EnableCount = 0, BatchEndCount = 0;
    std::vector<std::string> Finished;        // "row:status"
    std::vector<std::string> StartedOutputs;  // the output name of every row started
    std::vector<std::string> Written;         // every output that took its final name

    void ScrollRowIntoView(int) override {}
    void SetStatusText(int panel, const std::string& text) override {
        if (panel == 1) StatusText1 = text;
    }
    void SetProgressBar(int position) override { ProgressBar.push_back(position); }
    void ShowInformation(const std::string& text) override { Messages.push_back(text); }
    bool AskConfirmation(const std::string& text) override {
        Questions.push_back(text);
        return Answer;
    }
    std::optional<std::string> BrowseForFolder(const std::string&) override { return FolderChoice; }
    void DisableControls() override { ++DisableCount; }
    void EnableControls() override { ++EnableCount; }
    void RowFinished(int row, const std::string& status, const std::string&) override {
        Finished.push_back(std::to_string(row) + ":" + status);
    }
    void BatchEnded(bool) override { ++BatchEndCount; }
    void RowStarted(int, const std::string&, const std::string& output) override {
        StartedOutputs.push_back(output);
    }
    void RowOutput(int, const std::string& output) override { Written.push_back(output); }
};

class FakeFormat : public OutputFormatChoice {
public:
    std::string Ext = "MP4";
    int Aspect = 0;
    bool LetterBox = false;  // fits a 16:9 picture into 320x240 with bars
    bool Throws = false;
    int ThrowForWidth = -1;  // throws only for rows whose source has this width
    std::string OutputExt() const override { return Ext; }
    std::string ReadFrameRate() const override { return "25"; }
    void ApplyFormatOptions(TOutputOptions& options, const SourcePicture& source) const override {
        if (Throws || source.Width == ThrowForWidth)
            throw std::runtime_error("'' is not a valid integer value");
        options.VideoCodec = "mpeg4";
        options.FrameAspectRatio = "9:9";  // replaced by the driver
        if (LetterBox) {
            options.FrameSize = "320x180";
            options.PadTop = 30;
            options.PadBottom = 30;
            options.FrameAspectRatio = "320:240";
        }
    }
    int AspectRatioIndex() const override { return Aspect; }
};

}  // namespace vellasto::test
