#include "app/register_choice.h"

#include "app/settings.h"
#include "register/register_file.h"
#include "register/server_schema.h"

QString ChosenServerRegister() {
    const QString fromEnvironment = qEnvironmentVariable("RUVO_REGISTER").trimmed();
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    // Groups and keys of others beside ours change nothing here.
    const auto settings = ReadSettings();
    if (!settings) return {};
    // An unquoted comma, as in a list of hosts, makes the settings file read a list.
    const QVariant value = settings->value(QStringLiteral("register/server"));
    return (value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                     : value.toString())
        .trimmed();
}

void InstallRegisterDatabase() {
    const QString server = ChosenServerRegister();
    SetDefaultDatabase(server.isEmpty() ? MakeRegisterDatabase() : MakeServerRegisterDatabase(server));
}
