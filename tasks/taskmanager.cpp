#include "tasks/taskmanager.h"
#include "ui_taskmanager.h"

#include "tasks/worker.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QtDebug>

TaskManager::TaskManager(ProjektData *project, QWidget *parent)
    : QDialog(parent)
    , project(project)
    , ui(new Ui::TaskManager)
{
    qDebug("       TaskManager()");
    ui->setupUi(this);
    ui->pushButton_close->hide();
    // A read-only log needs no undo history, which would otherwise grow with every line.
    ui->textEdit->document()->setUndoRedoEnabled(false);
    worker = new Worker(project);
    show();
    raise();
    // The worker connected its own end-of-run handling first, so by the time finsihed() runs
    // here the closing log line, the progress of 100 and the empty remaining time have arrived.
    connect(worker, &QThread::finished, this, &TaskManager::finsihed);
    connect(worker, &Worker::statusChanged, this, &TaskManager::statusChanged);
    connect(worker, &Worker::newOutput, this, &TaskManager::newConsoleOutput);
    connect(worker, &Worker::newRemTime, this, &TaskManager::newRemTimeUpdate);
}

TaskManager::~TaskManager()
{
    delete worker;
    delete ui;
    qDebug("       ~TaskManager()");
}

bool TaskManager::startTasks(int mode, const TaskOptions &options)
{
    // The worker thread reads the options of a running run; they must not change under it.
    if (worker->isRunning())
        return false;
    worker->options = options;
    return worker->startRun(mode);
}

void TaskManager::finsihed()
{
    // The closing line is in the log by the time the window shows the end.
    showPendingOutput(true);
    ui->pushButton_close->show();
    ui->pushButton->hide();
    ui->pushButtonHide->hide();

    // The log alone does not tell a failed or cancelled run from a completed one: every run
    // ends with progress 100 and the same closing line.
    switch (worker->runResult()) {
    case Worker::RunResult::Completed:
        ui->label->setText(QStringLiteral("Alle Aufgaben erfolgreich ausgeführt."));
        break;
    case Worker::RunResult::Failed:
        ui->label->setText(QStringLiteral("Fehlgeschlagen – Details im Protokoll."));
        break;
    case Worker::RunResult::Cancelled:
        ui->label->setText(QStringLiteral("Abgebrochen."));
        break;
    case Worker::RunResult::NotEnded:
        break;
    }

    show();
}

void TaskManager::statusChanged(int value)
{
    ui->progressBar->setValue(value);
}

void TaskManager::newConsoleOutput(QString output)
{
    output.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    // A program that prints many short lines quickly sends many pieces; inserted one by one they
    // would keep the user-interface thread busy long after they arrived. They are shown
    // together on the next pass of the event loop instead.
    if (m_pendingOutput.isEmpty())
        QMetaObject::invokeMethod(
            this, [this] { showPendingOutput(); }, Qt::QueuedConnection);
    m_pendingOutput.append(output);
}

void TaskManager::showPendingOutput(bool all)
{
    if (m_pendingOutput.isEmpty())
        return;
    // In slices, so that a large backlog still lets the window repaint and answer in between.
    constexpr qsizetype sliceCharacters = 32 * 1024;
    qsizetype count = 0;
    qsizetype characters = 0;
    while (count < m_pendingOutput.size() && (all || count == 0 || characters < sliceCharacters))
        characters += m_pendingOutput.at(count++).size();
    // Each piece is a paragraph of its own.
    const QString text = m_pendingOutput.mid(0, count).join(QLatin1Char('\n'));
    m_pendingOutput.remove(0, count);
    if (!m_pendingOutput.isEmpty())
        QMetaObject::invokeMethod(
            this, [this] { showPendingOutput(); }, Qt::QueuedConnection);

    // Inserted as plain text: program output is no markup (a "<" in a commit message or a file
    // name would otherwise be read as HTML, and the indentation would collapse).
    QScrollBar *scrollBar = ui->textEdit->verticalScrollBar();
    const bool atBottom = scrollBar->value() >= scrollBar->maximum();
    QTextCursor cursor(ui->textEdit->document());
    cursor.movePosition(QTextCursor::End);
    if (!ui->textEdit->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
    if (atBottom)
        scrollBar->setValue(scrollBar->maximum());
}

void TaskManager::newRemTimeUpdate(QString text)
{
    ui->label_remsec->setText(text);
}

void TaskManager::on_pushButtonHide_clicked()
{
    hide();
    if (!worker->isRunning())
        accept();
}

void TaskManager::on_pushButton_clicked()
{
    if (!worker->isRunning())
        accept();
    // Does nothing when no run is going on; otherwise the window stays open and changes to its
    // ended state once the thread has finished.
    worker->stopRun();
}

void TaskManager::on_TaskManager_accepted()
{
    deleteLater();
}

void TaskManager::on_pushButton_close_clicked()
{
    accept();
}

void TaskManager::reject()
{
    QDialog::reject();
    if (!worker->isRunning())
        deleteLater();
}
