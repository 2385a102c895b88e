#include "lookglass/mainwindow/ShownStateWatch.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <QSocketNotifier>

ServerStateReader::ServerStateReader(FileLocation revisionPath) : shared_(std::make_shared<Shared>())
{
    shared_->revisionPath = std::move(revisionPath);
}

ServerStateReader::~ServerStateReader()
{
    if (thread_.joinable())
        thread_.detach();
}

void ServerStateReader::start()
{
    thread_ = std::thread([shared = shared_] { read(*shared); });
}

void ServerStateReader::read(Shared& shared)
{
    try {
        ServerState state;
        TrackingJobManagerDelegate jobs;
        jobs.setServerStart(AbstractComDelegate::ServerStart::OnlyWhenRunning);
        jobs.getAllTrackingJobs(state.jobs);
        if (!shared.revisionPath.isEmpty()) {
            state.revisionPath = shared.revisionPath;
            RepositoryBrowserDelegate browser;
            browser.setServerStart(AbstractComDelegate::ServerStart::OnlyWhenRunning);
            std::vector<RevisionInfo> newest;
            if (browser.getRevisionInfo(TrackedObjectRecord(shared.revisionPath.toString()), 1, newest)
                && !newest.empty())
                state.newestRevision = newest.front().getRevision();
        }
        shared.answer = std::move(state);
    } catch (const CommunicationException&) {
        // Logged by the delegate; the page stays as it is until an answer comes.
    }
    // Should the notice fail, the owner's next question finds the thread ended all the same.
    static_cast<void>(shared.ended.give());
}

void ServerStateReader::collect()
{
    if (thread_.joinable())
        thread_.join();
    shared_->ended.take();
}

ShownStateWatch::ShownStateWatch(Question question, Answered answered, QObject* parent)
    : QObject(parent)
    , question_(std::move(question))
    , answered_(std::move(answered))
{
    timer_.setSingleShot(true);
    timer_.setInterval(DEFAULT_INTERVAL_MS);
    connect(&timer_, &QTimer::timeout, this, &ShownStateWatch::askIfDue);
}

ShownStateWatch::~ShownStateWatch()
{
    // The notifier (a child) goes before the reader, whose notice outlives it with the thread.
    delete readerEnded_;
    readerEnded_ = nullptr;
    reader_.reset();
}

void ShownStateWatch::setInterval(int milliseconds)
{
    timer_.setInterval(milliseconds);
    if (timer_.isActive())
        timer_.start();
}

void ShownStateWatch::start()
{
    watching_ = true;
    if (!reader_ && !timer_.isActive())
        timer_.start();
}

void ShownStateWatch::stop()
{
    watching_ = false;
    timer_.stop();
}

void ShownStateWatch::askIfDue()
{
    if (!watching_ || reader_)
        return;
    const std::optional<FileLocation> path = question_();
    if (!path) {
        scheduleNext();
        return;
    }
    reader_ = std::make_unique<ServerStateReader>(*path);
    readerEnded_ = new QSocketNotifier(reader_->endDescriptor(), QSocketNotifier::Read, this);
    connect(readerEnded_, &QSocketNotifier::activated, this, &ShownStateWatch::answerArrived);
    reader_->start();
}

void ShownStateWatch::answerArrived()
{
    // Not deleted within its own signal.
    readerEnded_->setEnabled(false);
    readerEnded_->deleteLater();
    readerEnded_ = nullptr;
    reader_->collect();
    const std::unique_ptr<ServerStateReader> reader = std::move(reader_);
    // A page reloaded for the answer waits for the core server while events are handled: the
    // next question is scheduled once that is over.
    if (watching_ && reader->answer())
        answered_(*reader->answer());
    scheduleNext();
}

void ShownStateWatch::scheduleNext()
{
    if (watching_ && !reader_)
        timer_.start();
}
