#pragma once

// A real PostgreSQL server of the test's own, from the machine's postgresql package: initdb and
// pg_ctl in a temporary folder, run as an ordinary user (the unprivileged one when the test runs
// as root, which PostgreSQL refuses), listening only on a Unix socket in that folder. The login
// takes a password, so that a wrong one can be tried.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace oskaren::test {

class PostgresServer {
public:
    static constexpr const char* USER = "oskaren";
    static constexpr const char* PASSWORD = "records-test-password";

    ~PostgresServer() {
        if (m_started) {
            Stop();
        }
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }

    // Makes and starts the server; false, with why, when none can be had here.
    bool Start(std::string* why) {
        m_bin = ServerBin();
        if (m_bin.empty()) {
            *why = "no /usr/lib/postgresql/*/bin/initdb (the postgresql package)";
            return false;
        }
        char pattern[] = "/tmp/oskaren-pg-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            *why = "cannot make a temporary folder";
            return false;
        }
        m_dir = pattern;
        const std::string passwordFile = m_dir + "/password";
        std::ofstream(passwordFile) << PASSWORD << "\n";
        if (IsRoot() && (::chown(m_dir.c_str(), NOBODY_ID, NOBODY_ID) != 0 ||
                         ::chown(passwordFile.c_str(), NOBODY_ID, NOBODY_ID) != 0)) {
            *why = "cannot hand the folder to the unprivileged user";
            return false;
        }
        if (RunAsServerUser({m_bin + "/initdb", "-D", DataDir(), "-U", USER, "--auth=scram-sha-256",
                             "--pwfile=" + passwordFile, "-E", "UTF8", "--locale=C", "--no-sync"},
                            m_dir + "/initdb.log") != 0) {
            *why = "initdb failed (as " + std::string(IsRoot() ? "nobody" : "this user") +
                   "): see " + m_dir + "/initdb.log";
            return false;
        }
        if (!Resume()) {
            *why = "pg_ctl start failed: see " + m_dir + "/server.log";
            return false;
        }
        return true;
    }

    // Stops it at once (open sessions end), as a database taken away does.
    bool Stop() {
        m_started =
            !(RunAsServerUser({m_bin + "/pg_ctl", "-D", DataDir(), "-m", "immediate", "-w", "stop"},
                              m_dir + "/pg_ctl.log") == 0);
        return !m_started;
    }

    // Starts it again after Stop, on the same data.
    bool Resume() {
        // No TCP at all: the socket in the folder is the only way in. fsync is off: the tests
        // never cut the power.
        m_started =
            RunAsServerUser({m_bin + "/pg_ctl", "-D", DataDir(), "-l", m_dir + "/server.log", "-w",
                             "-o", "-k " + m_dir + " -c listen_addresses='' -c fsync=off", "start"},
                            m_dir + "/pg_ctl.log") == 0;
        return m_started;
    }

    // The connection URI of its own database; the password comes from PGPASSWORD.
    // Sends signal to the server and each of its processes (SIGSTOP: a server that stalls with
    // its connections open); false when its process is not found.
    bool SignalAll(int signal) const {
        pid_t server = 0;
        std::ifstream(DataDir() + "/postmaster.pid") >> server;
        if (server <= 0 || ::kill(server, signal) != 0) {
            return false;
        }
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string text;
            std::getline(stat, text);
            // pid (name) state ppid ...: the name may hold spaces, so read after its ')'.
            const std::size_t after = text.rfind(')');
            if (after == std::string::npos) {
                continue;
            }
            std::istringstream rest(text.substr(after + 1));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == server) {
                ::kill(std::stoi(entry.path().filename().string()), signal);
            }
        }
        return true;
    }

    std::string Url() const { return "postgresql:///postgres?host=" + m_dir + "&user=" + USER; }
    const std::string& Dir() const { return m_dir; }

    // Runs sql through psql with the right password; its output, rows as "a|b" lines.
    std::string Sql(const std::string& sql) const {
        const std::string out = m_dir + "/psql.out";
        const std::string command = "PGPASSWORD=" + std::string(PASSWORD) + " " + m_bin +
                                    "/psql -X -q -t -A -v ON_ERROR_STOP=1 -d '" + Url() +
                                    "' -c \"" + sql + "\" > " + out + " 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream file(out);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return status == 0 ? text : "psql failed: " + text;
    }

private:
    std::string DataDir() const { return m_dir + "/data"; }

    // The newest installed server's programs; empty when there is none.
    static std::string ServerBin() {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
            if (std::filesystem::exists(entry.path() / "bin" / "initdb")) {
                found.push_back((entry.path() / "bin").string());
            }
        }
        std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        return found.empty() ? std::string() : found.back();
    }

    // Runs argv, as the unprivileged user when this is root, with its output in log.
    static int RunAsServerUser(const std::vector<std::string>& words, const std::string& log) {
        std::vector<std::string> copy = words;
        std::vector<char*> argv;
        for (std::string& word : copy) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (IsRoot() && !DropToNobody()) {
                ::_exit(CHILD_CANNOT_DROP);
            }
            FILE* out = std::fopen(log.c_str(), "a");
            if (out != nullptr) {
                ::dup2(::fileno(out), 1);
                ::dup2(::fileno(out), 2);
            }
            ::close(0);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid < 0 ? -1 : WaitForChild(pid);
    }

    std::string m_bin;
    std::string m_dir;
    bool m_started = false;
};

}  // namespace oskaren::test
