#pragma once

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A counter printer on a loopback port that keeps every byte, one entry a connection. It may
// close a connection once it holds `closeAfter` bytes, as a printer that drops off mid-job.
class PrinterListener : public QObject
{
public:
    QTcpServer server;
    std::vector<QByteArray> jobs;
    qint64 closeAfter = -1;

    PrinterListener()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                const std::size_t at = jobs.size();
                jobs.emplace_back();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, at] {
                    jobs[at] += socket->readAll();
                    if (closeAfter >= 0 && jobs[at].size() >= closeAfter)
                        socket->abort();
                });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    // The connections that brought this drawer pulse alone.
    int pulses(const QByteArray &pulse = QByteArray("\x1bp\x00\x19\xfa", 5)) const
    {
        return int(std::count(jobs.begin(), jobs.end(), pulse));
    }
    // The connections that brought a whole job: a reset first, a cut last.
    int pages() const
    {
        return int(std::count_if(jobs.begin(), jobs.end(), [](const QByteArray &job) {
            return job.startsWith("\x1b@") && job.endsWith(QByteArray("\x1dV\x01", 3));
        }));
    }
};

// A loopback port that takes connections but never reads from them, with as little room as
// the system allows: a printer out of paper.
class DeafPort
{
public:
    DeafPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 1024;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~DeafPort() { ::close(m_fd); }
    DeafPort(const DeafPort &) = delete;
    DeafPort &operator=(const DeafPort &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// A loopback port nobody listens on.
inline quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}
