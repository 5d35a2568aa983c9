#include "afxreplacefile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmora-replace-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_target = m_dir + "/history.txt";
    }
    void TearDown() override {
        for (const std::string& name : Entries()) unlink((m_dir + "/" + name).c_str());
        rmdir(m_dir.c_str());
    }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(m_dir.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    std::string Content() const {
        std::ifstream in(m_target, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteTarget(const std::string& text) const { std::ofstream(m_target, std::ios::binary) << text; }

    std::string m_dir;
    std::string m_target;
};

TEST_F(ReplaceFileTest, TheTargetChangesOnlyWhenTheFileIsComplete) {
    WriteTarget("old content that is longer than the new one");
    chmod(m_target.c_str(), 0640);
    {
        CReplaceFile file;
        ASSERT_TRUE(file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("new", 3);
        file.Write("\r\n", 2);
        EXPECT_EQ(Content(), "old content that is longer than the new one");
        EXPECT_EQ(Entries().size(), 2u);  // the target and the file beside it
        file.Close();
    }
    EXPECT_EQ(Content(), "new\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"history.txt"});
    struct stat st {};
    ASSERT_EQ(stat(m_target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replacement keeps the target's permissions";
}

TEST_F(ReplaceFileTest, AbortAndDestructionLeaveTheTargetAsItWas) {
    WriteTarget("keep me");
    {
        CReplaceFile file;
        ASSERT_TRUE(file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("discarded", 9);
        file.Abort();
    }
    {
        CReplaceFile file;
        ASSERT_TRUE(file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("discarded too", 13);
    }  // never closed
    EXPECT_EQ(Content(), "keep me");
    EXPECT_EQ(Entries(), std::vector<std::string>{"history.txt"});
}

TEST_F(ReplaceFileTest, ADirectoryInTheWayFailsAtOpenNamingTheTarget) {
    ASSERT_EQ(mkdir(m_target.c_str(), 0755), 0);
    CReplaceFile file;
    CFileException error(CFileException::none, -1, NULL, FALSE);
    EXPECT_FALSE(file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_lOsError, EISDIR);
    EXPECT_STREQ(error.m_strFileName, m_target.c_str());
    file.Close();  // returns normally on a file that never opened
    EXPECT_EQ(Entries(), std::vector<std::string>{"history.txt"});
    rmdir(m_target.c_str());
}

TEST_F(ReplaceFileTest, ANewFileGetsTheUsualPermissions) {
    const mode_t mask = umask(022);
    {
        CReplaceFile file;
        ASSERT_TRUE(file.Open(m_target.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Close();
    }
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(m_target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(st.st_size, 0);
}

}  // namespace
