#include "progress/taskmanager.h"
#include "ui_taskmanager.h"

#include "data/projektdata.h"
#include "platform/gui/systemtray.h"
#include "run/runnotifier.h"
#include "run/worker.h"
#include "widgets/messagebox.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QtDebug>

TaskManager::TaskManager(ProjektData *project, QWidget *parent)
    : QDialog(parent)
    , project(project)
    , ui(new Ui::TaskManager)
{
    qDebug("       TaskManager()");
    ui->setupUi(this);
    // Several runs may be open at once; each window says whose run it shows.
    if (!projectTitle().isEmpty())
        setWindowTitle(windowTitle() + QStringLiteral(" – ") + projectTitle());
    ui->pushButton_close->hide();
    if (!Platform::systemTrayAvailable()) {
        ui->pushButtonHide->setText(QStringLiteral("Minimieren"));
        ui->pushButtonHide->setToolTip(
            QStringLiteral("Ohne Infobereich (Tray) wird das Fenster minimiert; es meldet sich am Ende."));
    }
    // A read-only log needs no undo history, which would otherwise grow with every line.
    ui->textEdit->document()->setUndoRedoEnabled(false);
    // Shaping every line of a long program output (kerning, ligatures) costs more than all the
    // rest of showing it; scripts that need shaping to be legible are shaped all the same.
    QFont logFont = ui->textEdit->font();
    logFont.setStyleStrategy(QFont::PreferNoShaping);
    ui->textEdit->setFont(logFont);
    // A program that prints many short lines quickly sends many pieces; inserted one by one they
    // would keep the user-interface thread busy long after they arrived, and each insertion
    // costs a repaint. They are gathered for a moment (too short to notice) and shown together.
    m_showTimer = new QTimer(this);
    m_showTimer->setSingleShot(true);
    m_showTimer->setInterval(10);
    connect(m_showTimer, &QTimer::timeout, this, [this] { showPendingOutput(); });
    worker = new Worker(project);
    show();
    raise();
    // The worker connected its own end-of-run handling first, so by the time finsihed() runs
    // here the closing log line, the progress of 100 and the empty remaining time have arrived.
    connect(worker, &QThread::finished, this, &TaskManager::finsihed);
    connect(worker, &Worker::statusChanged, this, &TaskManager::statusChanged);
    connect(worker, &Worker::newOutput, this, &TaskManager::newConsoleOutput);
    connect(worker, &Worker::newRemTime, this, &TaskManager::newRemTimeUpdate);
    // The run's file in the history is complete: the end can be shown.
    connect(worker, &Worker::runEnded, this, [this] {
        m_runEnded = true;
        if (m_endPending && m_pendingOutput.isEmpty())
            showEnd();
    });
}

TaskManager::~TaskManager()
{
    delete worker;
    delete ui;
    qDebug("       ~TaskManager()");
}

bool TaskManager::startTasks(int mode, const TaskOptions &options, bool dryRun)
{
    // The worker thread reads the options of a running run; they must not change under it.
    if (worker->isRunning())
        return false;
    worker->options = options;
    worker->dryRun = dryRun;
    if (dryRun) {
        // A listing of what would happen must not be taken for a run that happened.
        setWindowTitle(QStringLiteral("Probelauf – ") + windowTitle());
        ui->label->setText(QStringLiteral("Probelauf: es wird nichts verändert..."));
    }
    if (worker->startRun(mode))
        return true;
    if (!worker->refusal().isEmpty()) {
        // Another run is going on on this project: this window has nothing to show.
        hide();
        MessageBox::warning(parentWidget(), QStringLiteral("Lauf nicht gestartet"),
                            worker->refusal() +
                                QStringLiteral("\n\nEin zweiter Lauf desselben Projekts beginnt erst, wenn "
                                               "dieser beendet ist; ein Probelauf geht jederzeit."));
        deleteLater();
    }
    return false;
}

void TaskManager::setFindingsBeforeStart(const QList<PreflightFinding> &findings)
{
    m_checkFoundErrors = hasPreflightError(findings);
    for (const PreflightFinding &finding : findings)
        newConsoleOutput(
            (finding.isError() ? QStringLiteral(" !! Fehler: ") : QStringLiteral(" <> Hinweis: ")) +
            finding.text);
}

Worker::RunResult TaskManager::shownResult() const
{
    const Worker::RunResult result = worker->runResult();
    // The listing stops at nothing that a real run would fail at before it (a missing tool is
    // only named, not started): the check's errors decide.
    if (result == Worker::RunResult::Completed && worker->dryRun && m_checkFoundErrors)
        return Worker::RunResult::Failed;
    return result;
}

void TaskManager::showFirstFailure()
{
    QPlainTextEdit *log = ui->textEdit;
    const QLatin1String failure(" !! ");
    int position = -1;
    // A log line is a paragraph or a part of one after a line separator; program output is
    // indented, so a failure line of the run is one that starts with the prefix.
    for (QTextBlock block = log->document()->firstBlock(); block.isValid() && position < 0;
         block = block.next()) {
        const QString text = block.text();
        for (qsizetype at = 0; at >= 0;) {
            if (QStringView(text).mid(at).startsWith(failure)) {
                position = block.position() + int(at);
                break;
            }
            at = text.indexOf(QChar::LineSeparator, at);
            if (at >= 0)
                ++at;
        }
    }
    if (position < 0)
        return;
    // From the end up to the failure: when both fit into the view, nothing moves beyond the
    // end; otherwise the failure becomes the top line.
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
    cursor.setPosition(position);
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
}

void TaskManager::finsihed()
{
    // The closing line is in the log by the time the window shows the end: after a flood of
    // output the log first catches up, turn by turn, so that the window keeps answering.
    m_endPending = true;
    if (m_pendingOutput.isEmpty()) {
        if (m_runEnded)
            showEnd();
    } else if (!m_showTimer->isActive()) {
        m_showTimer->start();
    }
}

void TaskManager::showEnd()
{
    m_endPending = false;
    // Taken before the window shows itself again below: the user who hid it learns of the end
    // through the tray.
    const bool hidden = !isVisible();
    ui->pushButton_close->show();
    ui->pushButton->hide();
    ui->pushButtonHide->hide();

    // The log alone does not tell a failed or cancelled run from a completed one: every run
    // ends with progress 100 and the same closing line.
    const Worker::RunResult result = shownResult();
    switch (result) {
    case Worker::RunResult::Completed:
        ui->label->setText(worker->dryRun ? QStringLiteral("Probelauf beendet – nichts wurde verändert.")
                                          : QStringLiteral("Alle Aufgaben erfolgreich ausgeführt."));
        break;
    case Worker::RunResult::Failed:
        ui->label->setText(
            worker->dryRun ? QStringLiteral("Probelauf: der Lauf würde fehlschlagen – Details im Protokoll.")
                           : QStringLiteral("Fehlgeschlagen – Details im Protokoll."));
        break;
    case Worker::RunResult::Cancelled:
        ui->label->setText(QStringLiteral("Abgebrochen."));
        break;
    case Worker::RunResult::NotEnded:
        break;
    }
    showOutcomeInProgressBar(result);

    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    // Laid out for the window as it is shown.
    if (result == Worker::RunResult::Failed)
        showFirstFailure();
    if (hidden) {
        // The end text of a dry run says that it was one.
        RunNotifier::instance()->announceHiddenRunEnd(projectTitle(), ui->label->text(), result);
    }
}

QString TaskManager::projectTitle() const
{
    if (!project)
        return QString();
    return project->projectName.isEmpty() ? project->targetName() : project->projectName;
}

void TaskManager::putAway()
{
    // Without a tray nothing could bring a hidden window back before the run ends.
    if (Platform::systemTrayAvailable())
        hide();
    else
        showMinimized();
}

void TaskManager::showOutcomeInProgressBar(Worker::RunResult result)
{
    // Every run ends at 100: the bar says in words and colour how, so that a failed or cancelled
    // run does not look completed at a glance.
    QString text;
    QString colour;
    switch (result) {
    case Worker::RunResult::Completed:
        text = QStringLiteral("Fertig");
        colour = QStringLiteral("#2e7d32");
        break;
    case Worker::RunResult::Failed:
        text = QStringLiteral("Fehlgeschlagen");
        colour = QStringLiteral("#c62828");
        break;
    case Worker::RunResult::Cancelled:
        text = QStringLiteral("Abgebrochen");
        colour = QStringLiteral("#9e9e9e");
        break;
    case Worker::RunResult::NotEnded:
        return;
    }
    ui->progressBar->setFormat(text);
    ui->progressBar->setProperty("runOutcome", text);
    ui->progressBar->setStyleSheet(QStringLiteral("QProgressBar { text-align: center; } "
                                                  "QProgressBar::chunk { background-color: %1; }")
                                       .arg(colour));
}

void TaskManager::statusChanged(int value)
{
    m_logHandedOver = m_logHandedOver || (value >= 100 && worker->isFinished());
    ui->progressBar->setValue(value);
}

void TaskManager::newConsoleOutput(QString output)
{
    // With pieces already waiting, their showing is on its way.
    if (m_pendingOutput.isEmpty())
        m_showTimer->start();
    const qsizetype lines = lineCount(output);
    m_pendingOutput.append({std::move(output), lines});
    m_pendingLines += lines;
    // A program may print far more than anyone reads in the window, and faster than it could be
    // shown: what would only be pushed out of the log again is left out before it is shown.
    while (m_pendingOutput.size() > 1 && m_pendingLines - m_pendingOutput.constFirst().lines >= kShownLines) {
        m_pendingLines -= m_pendingOutput.constFirst().lines;
        m_leftOutLines += m_pendingOutput.constFirst().lines;
        m_pendingOutput.removeFirst();
        // What the log shows is older still: it goes too, so that the log stays one stretch of
        // the newest lines below the line that counts the others.
        m_clearLog = true;
    }
}

QStringView TaskManager::withoutClosingBreak(QStringView piece)
{
    // A program's output ends with its line break; the next piece starts a line of its own
    // anyway, so that break would only show as an empty, indented line.
    if (piece.endsWith(u"\r\n"))
        return piece.chopped(2);
    if (piece.endsWith(u'\n'))
        return piece.chopped(1);
    return piece;
}

qsizetype TaskManager::lineCount(QStringView piece)
{
    piece = withoutClosingBreak(piece);
    // Each break that inserting the text makes starts a line: "\n", "\r\n" and a lone "\r" a
    // paragraph, the two separators too (a line separator within its paragraph).
    qsizetype lines = 1;
    const qsizetype size = piece.size();
    const QChar *data = piece.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c > u'\r' && c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            continue;
        if (c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
            (c == u'\r' && (i + 1 == size || data[i + 1] != u'\n')))
            ++lines;
    }
    return lines;
}

QString TaskManager::leftOutLine(qint64 lines)
{
    return QStringLiteral(" … ") + QLocale(QLocale::German).toString(lines) +
           QStringLiteral(" ältere Zeilen ausgelassen (vollständig in der Verlaufsdatei)");
}

void TaskManager::showPendingOutput()
{
    // In slices, as many as fit into a short turn, so that a large backlog still lets the window
    // repaint and answer in between, and a long one is not shown one small slice per turn.
    //
    // Once the run's thread has ended, the worker hands over the rest of its log in turns of
    // this thread too, and the run's file in the history is completed only after that: until
    // the worker has handed everything over (it then reports the progress of 100), the window
    // takes one slice per turn, so that the file is begun sooner; it shows the rest meanwhile.
    constexpr qint64 kTurnMs = 8;
    const bool handingOver = worker->isFinished() && !m_logHandedOver;
    QElapsedTimer turn;
    turn.start();
    do {
        if (m_pendingOutput.isEmpty()) {
            if (m_endPending && m_runEnded)
                showEnd();
            return;
        }
        showSlice();
    } while (!handingOver && turn.elapsed() < kTurnMs);
    QMetaObject::invokeMethod(
        this, [this] { showPendingOutput(); }, Qt::QueuedConnection);
}

void TaskManager::showSlice()
{
    // Each insertion costs a change of the document (and, once lines are left out, of the line
    // at its top that counts them) whatever its size: a flood is shown in slices large enough
    // to keep those few, each still taken in a millisecond or two.
    constexpr qsizetype sliceCharacters = 64 * 1024;
    qsizetype count = 0;
    qsizetype characters = 0;
    qsizetype lines = 0;
    while (count < m_pendingOutput.size() && (count == 0 || characters < sliceCharacters)) {
        characters += m_pendingOutput.at(count).text.size();
        lines += m_pendingOutput.at(count++).lines;
    }
    // Each piece is a paragraph of its own; every "\n" in it is followed by four blanks.
    QString text;
    text.reserve(characters + count);
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            text += QLatin1Char('\n');
        const QStringView piece = withoutClosingBreak(m_pendingOutput.at(i).text);
        qsizetype start = 0;
        for (qsizetype end = piece.indexOf(u'\n'); end >= 0; end = piece.indexOf(u'\n', start)) {
            text += piece.mid(start, end + 1 - start);
            text += QLatin1String("    ");
            start = end + 1;
        }
        text += piece.mid(start);
    }
    m_pendingOutput.remove(0, count);
    m_pendingLines -= lines;
    joinLines(text);

    // Inserted as plain text: program output is no markup (a "<" in a commit message or a file
    // name would otherwise be read as HTML, and the indentation would collapse).
    QScrollBar *scrollBar = ui->textEdit->verticalScrollBar();
    const bool atBottom = scrollBar->value() >= scrollBar->maximum();
    QTextCursor cursor(ui->textEdit->document());
    cursor.movePosition(QTextCursor::End);
    // One change of the document, laid out once.
    cursor.beginEditBlock();
    if (!ui->textEdit->document()->isEmpty())
        cursor.insertBlock();
    m_insertedFrom = cursor.position();
    m_insertedLines = lines;
    cursor.insertText(text);
    m_shownLines += lines;
    keepNewestLines();
    cursor.endEditBlock();
    if (atBottom)
        scrollBar->setValue(scrollBar->maximum());
}

void TaskManager::keepNewestLines()
{
    if (m_clearLog) {
        m_clearLog = false;
        // All but the line about left-out ones and what was just inserted.
        m_shownLines -= m_insertedLines;
        QTextCursor cursor(ui->textEdit->document());
        if (m_leftOutLineShown)
            cursor.movePosition(QTextCursor::NextBlock);
        cursor.setPosition(m_insertedFrom, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_leftOutLines += m_shownLines;
        m_shownLines = m_insertedLines;
    }
    if (m_shownLines <= kShownLines && m_leftOutLines == m_leftOutLinesInLog)
        return;
    QTextDocument *document = ui->textEdit->document();
    QTextCursor cursor(document);
    QTextBlock block = document->firstBlock();
    if (m_leftOutLineShown)
        block = block.next();
    // The log's lines are its paragraphs and the line separators in them (a program may print
    // one): whole paragraphs go, and of the last one its first lines where it holds several.
    const qsizetype excess = qMax<qsizetype>(m_shownLines - kShownLines, 0);
    const int from = block.position();
    int to = from;
    qsizetype removed = 0;
    while (block.isValid() && removed < excess) {
        const QString paragraph = block.text();
        const qsizetype lines = 1 + paragraph.count(QChar::LineSeparator);
        if (removed + lines <= excess) {
            removed += lines;
            to = block.position() + block.length();
            block = block.next();
            continue;
        }
        qsizetype separator = -1;
        for (qsizetype i = removed; i < excess; ++i)
            separator = paragraph.indexOf(QChar::LineSeparator, separator + 1);
        to = block.position() + int(separator) + 1;
        removed = excess;
    }
    if (to > from) {
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    m_shownLines -= removed;
    m_leftOutLines += removed;
    // The line that says so is the log's first one.
    cursor.setPosition(0);
    if (m_leftOutLineShown)
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(leftOutLine(m_leftOutLines));
    if (!m_leftOutLineShown)
        cursor.insertBlock();
    m_leftOutLineShown = true;
    m_leftOutLinesInLog = m_leftOutLines;
}

void TaskManager::joinLines(QString &text)
{
    // A paragraph costs far more to store and lay out than one more line in it, and a program
    // may print a hundred thousand short lines. So the lines of one insertion share paragraphs,
    // kept apart by line separators: they look the same, and the log's plain text turns them
    // back into line breaks. The paragraphs stay short, because painting or laying out one
    // again (after a resize) handles it whole; the last line keeps a paragraph of its own,
    // because the next insertion lays out again the paragraph it continues.
    //
    // A line break is what inserting the text would make a paragraph of: "\n", "\r\n" or a
    // lone "\r".
    constexpr qsizetype paragraphCharacters = 4 * 1024;
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    const qsizetype size = text.size();
    qsizetype lastBreak = size;
    while (lastBreak > 0 && !isBreak(text.at(lastBreak - 1)))
        --lastBreak;
    if (lastBreak == 0)
        return;
    --lastBreak;
    if (lastBreak > 0 && text.at(lastBreak) == QLatin1Char('\n') &&
        text.at(lastBreak - 1) == QLatin1Char('\r'))
        --lastBreak;

    QChar *data = text.data();
    qsizetype written = 0;
    qsizetype paragraphStart = 0;
    for (qsizetype read = 0; read < size; ++read) {
        const QChar c = data[read];
        if (read < lastBreak && isBreak(c)) {
            const bool pair =
                c == QLatin1Char('\r') && read + 1 < size && data[read + 1] == QLatin1Char('\n');
            if (written - paragraphStart < paragraphCharacters) {
                data[written++] = QChar::LineSeparator;
            } else {
                data[written++] = c;
                if (pair)
                    data[written++] = QLatin1Char('\n');
                paragraphStart = written;
            }
            if (pair)
                ++read;
            continue;
        }
        data[written++] = c;
        if (isBreak(c) || c == QChar::ParagraphSeparator)
            paragraphStart = written;
    }
    text.truncate(written);
}

void TaskManager::newRemTimeUpdate(QString text)
{
    ui->label_remsec->setText(text);
}

void TaskManager::on_pushButtonHide_clicked()
{
    if (!worker->isRunning()) {
        hide();
        accept();
        return;
    }
    putAway();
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
    if (worker->isRunning() && !Platform::systemTrayAvailable()) {
        putAway();
        return;
    }
    QDialog::reject();
    if (!worker->isRunning())
        deleteLater();
}
