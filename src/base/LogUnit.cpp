#include "base/LogUnit.h"

#include "platform/core/AnsiCodePage.h"
#include "platform/core/FileLocations.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <mutex>

using namespace Qt::StringLiterals;

QString LogFileName()
{
    return FileLocations::StatePath() + u"Log.txt"_s;
}

void WriteLog(const QString &Label, const QString &Message)
{
    static std::mutex writeLock;
    try {
        static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
        QString message = Message;
        message.replace(lineBreak, u"\r\n"_s); // every line of the file ends in CR LF
        const QString entry = QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s)
                              + u"------------------------------\r\n["_s + Label + u"]:"_s + message
                              + u"\r\n"_s;
        const QByteArray bytes = AnsiCodePage::FromUnicode(entry);

        const std::lock_guard<std::mutex> locker(writeLock);
        QFile file(LogFileName());
        // Unbuffered: an entry that does not fit (a full disk) is taken back whole, so the log
        // never ends in half an entry; a buffered tail would refuse the truncation.
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            const qint64 before = file.size();
            if (file.write(bytes) != bytes.size())
                file.resize(before);
        }
    } catch (...) {
        // The log is where failures go: a failure to write it has nowhere left to be reported.
    }
}
