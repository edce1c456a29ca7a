/*
 * Gives tests a temporary program directory and a window that records posted messages.
 * ProgramDir's override is set before TProgramObjects is created and cleared only after it is
 * destroyed.
 */
#include "support/TestSupport.h"

#include "platform/core/ProgramDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

TTempProgramDir::TTempProgramDir()
{
    // Set first so the objects created next resolve their paths inside the temporary directory.
    ProgramDir::SetOverride(FDir.path());
    FObjects = std::make_unique<TProgramObjects>();
}

TTempProgramDir::~TTempProgramDir()
{
    FObjects.reset();
    ProgramDir::SetOverride({});
}

QString TTempProgramDir::Path() const
{
    return FDir.path() + QLatin1Char('/');
}

void TTempProgramDir::Write(const QString &relative, const QByteArray &bytes) const
{
    const QString path = File(relative);
    // Creates missing parents, so "Data/a.db" also creates Data.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray TTempProgramDir::Read(const QString &relative) const
{
    QFile file(File(relative));
    // A missing or unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// FMessages is declared before FWindow, so the vector exists before the window can deliver a
// message.
TMessageRecorder::TMessageRecorder()
    : FWindow([this](TMessage &message) { FMessages.push_back(message); })
{}

std::vector<unsigned> TMessageRecorder::Numbers() const
{
    std::vector<unsigned> numbers;
    for (const TMessage &message : FMessages)
        numbers.push_back(message.Msg);
    return numbers;
}

bool TMessageRecorder::Has(unsigned msg) const
{
    return std::any_of(FMessages.begin(), FMessages.end(),
                       [msg](const TMessage &m) { return m.Msg == msg; });
}
