#pragma once

#include <QDate>
#include <QHash>
#include <QString>

#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

// The Ministry of Finance's register of VAT taxpayers (the white list): a
// company's name, address and REGON by its NIP. The ministry counts queries
// per address, so every answer, a miss included, is kept for a day and
// requests are spaced.
namespace vat_registry {

inline constexpr const char DEFAULT_BASE_URL[] = "https://wl-api.mf.gov.pl";
inline constexpr std::chrono::milliseconds TIMEOUT{10000};
// Far above any answer of the register, a company with thousands of bank
// accounts included.
inline constexpr qsizetype MAX_ANSWER_SIZE = 1 << 20;
inline constexpr double RESULT_TTL = 86400;
inline constexpr double MIN_INTERVAL = 5;
inline constexpr std::array<int, 9> NIP_WEIGHTS{6, 5, 7, 2, 3, 4, 5, 6, 7};

// The register's address: ZEQ_VAT_REGISTRY_BASE_URL when set, read at each
// call, else DEFAULT_BASE_URL.
QString base_url();
// The search address of one NIP.
QString api_url(const QString& nip);

struct RegistryCompany {
    QString name;
    QString street; // the whole address when it cannot be split
    QString code;
    QString city;
    QString regon;
    QString vat_status;

    bool operator==(const RegistryCompany&) const = default;
};

// A company, or no value for a NIP the register does not know.
using Result = std::optional<RegistryCompany>;

// The register did not answer, or answered with what the client cannot read.
// The message is for the user. Made while a transport failure is being
// handled, it keeps that failure as its cause.
class RegistryUnavailable : public std::runtime_error, public std::nested_exception {
public:
    explicit RegistryUnavailable(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

class TooManyRequests : public std::runtime_error {
public:
    explicit TooManyRequests(int wait);
    QString message() const { return QString::fromUtf8(what()); }

    int wait; // seconds until the next request may start
};

// The ten ASCII digits of a NIP with a valid check digit, white space and
// hyphens removed, or no value. Digits of any script are read.
std::optional<QString> normalize_nip(const QString& value);

struct Address {
    QString street;
    QString code;
    QString city;

    bool operator==(const Address&) const = default;
};
// A register address "street, 00-000 city"; unsplittable, all of it is the street.
Address split_address(const QString& address);

// Seconds on a monotonic clock.
using Clock = std::function<double()>;
double monotonic_seconds();

// A map whose entries expire; safe between threads.
class Cache {
public:
    explicit Cache(Clock clock)
        : clock(std::move(clock))
    {
    }

    std::optional<Result> get(const QString& key) const;
    void set(const QString& key, const Result& value, double ttl);

private:
    struct Entry {
        Result value;
        double expires = 0;
    };

    Clock clock;
    mutable std::mutex lock;
    QHash<QString, Entry> data;
};

// The lookups of one program run: its cache and the spacing of its requests.
// Lookups from several threads at once are spaced like any others.
class Client {
public:
    struct Options {
        Clock clock = monotonic_seconds;
        std::function<QDate()> today = [] { return QDate::currentDate(); };
        std::chrono::milliseconds timeout = TIMEOUT;
    };

    Client()
        : Client(Options())
    {
    }
    explicit Client(Options options);

    // `nip` as normalize_nip gives it. Throws TooManyRequests or RegistryUnavailable.
    Result lookup_nip(const QString& nip);

    Cache cache;

private:
    // Throws TooManyRequests, or counts a request as started now.
    void start_request();
    Result fetch(const QString& nip) const;

    Options options;
    std::mutex spacing;
    double last_request = -std::numeric_limits<double>::infinity();
};

// The program's one client.
Client& client();
// Replaces it for the whole process (tests start afresh with clocks of their
// own); returns the one it replaced.
std::unique_ptr<Client> install(std::unique_ptr<Client> replacement);

Result lookup_nip(const QString& nip);

// libcurl's own description of the transport failure behind `error`, for the
// log; empty when the register answered.
QString transport_detail(const RegistryUnavailable& error);

} // namespace vat_registry
