#pragma once

// The baselines of the server benchmarks talk to PostgreSQL through libpq itself, so that a
// ratio shows what the program and Qt's driver add to the same statements.
#include <QList>
#include <QString>
#include <cstdlib>
#include <libpq-fe.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kds::bench {

// A result that is cleared when it goes.
using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// One libpq connection with its search_path on one schema and its plans made as the program's
// connections of a year have theirs. Failures throw std::runtime_error with the server's message.
class PgConnection {
public:
    PgConnection(const QString& uri, const QString& schema)
        : m_conn(PQconnectdb(uri.toUtf8().constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK) {
            const std::string message = std::string("libpq: ") + PQerrorMessage(m_conn);
            PQfinish(m_conn);
            throw std::runtime_error(message);
        }
        exec("SET search_path TO \"" + schema.toStdString() + '"');
        // As the program's connections plan: each run for its values.
        exec("SET plan_cache_mode TO force_custom_plan");
    }
    ~PgConnection() { PQfinish(m_conn); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PgResult exec(const std::string& statement)
    {
        return check(PQexec(m_conn, statement.c_str()));
    }

    // Prepared once per name; run() then sends only the values.
    void prepare(const std::string& name, const std::string& statement)
    {
        check(PQprepare(m_conn, name.c_str(), statement.c_str(), 0, nullptr));
    }

    // Values in text form, as the driver sends them.
    PgResult run(const std::string& name, const std::vector<std::string>& values)
    {
        std::vector<const char*> pointers;
        pointers.reserve(values.size());
        for (const std::string& v : values)
            pointers.push_back(v.c_str());
        return check(PQexecPrepared(m_conn, name.c_str(), int(pointers.size()), pointers.data(),
                                    nullptr, nullptr, 0));
    }

    // Reads every value of a result, as the program reads its rows; returns their sum.
    static double sumColumn(const PGresult* result, int column)
    {
        double sum = 0;
        for (int row = 0; row < PQntuples(result); ++row)
            sum += std::strtod(PQgetvalue(result, row, column), nullptr);
        return sum;
    }

private:
    PgResult check(PGresult* result)
    {
        PgResult owned(result, &PQclear);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(std::string("libpq: ") + PQerrorMessage(m_conn));
        return owned;
    }

    PGconn* m_conn;
};

// An id list as a PostgreSQL array literal, for "= ANY($1::int[])".
inline std::string pgArray(const QList<int>& ids)
{
    std::string out = "{";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(ids[i]);
    }
    return out + '}';
}

} // namespace kds::bench
