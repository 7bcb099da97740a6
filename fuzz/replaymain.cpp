// Replays the saved fuzzing inputs through the harness without libFuzzer, so that every build's
// test suite checks them.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    // No libFuzzer runtime is linked in to call this first, so main() does. It installs the
    // handler that silences the trace output of the records.
    LLVMFuzzerInitialize(&argc, &argv);
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        QStringList files;
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(argument).isDir()) {
            // Takes the files directly in the folder, hidden ones included, but does not descend
            // into subfolders.
            QDirIterator it(argument, QDir::Files | QDir::Hidden);
            while (it.hasNext())
                files << it.next();
        } else {
            files << argument;
        }
        for (const QString &path : std::as_const(files)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                   size_t(bytes.size()));
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    // A run that replayed nothing fails, so an empty or wrongly named corpus folder cannot pass as
    // a successful test. An unreadable file has already ended the run with 1.
    return replayed > 0 ? 0 : 1;
}
