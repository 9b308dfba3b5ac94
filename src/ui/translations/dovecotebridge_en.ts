<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Face</name>
    <message>
        <source>您确定要删除吗？</source>
        <translation>Are you sure you want to delete?</translation>
    </message>
    <message>
        <source>传送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>Receive</translation>
    </message>
    <message>
        <source>共享</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>文件传送</source>
        <translation>File Sending</translation>
    </message>
    <message>
        <source>文件共享</source>
        <translation>File Sharing</translation>
    </message>
    <message>
        <source>文件接收</source>
        <translation>File Receiving</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not Connected</translation>
    </message>
    <message>
        <source>连接中</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>没有发现其他PC，不能传送和接收文件。</source>
        <translation>No other computer found: files cannot be sent or received.</translation>
    </message>
    <message>
        <source>* 请在其他PC上运行Dovecote Bridge软件，并且让这些PC能连接通你。</source>
        <translation>* Run Dovecote Bridge on the other computers and make sure they can reach this one.</translation>
    </message>
    <message>
        <source>* 连通其他PC后，文件会轻松在PC间往来传送。</source>
        <translation>* Once connected, files move easily between the computers.</translation>
    </message>
    <message>
        <source>旧版本软件不能向新版本软件传送文件</source>
        <translation>An older version cannot send files to a newer version</translation>
    </message>
    <message>
        <source>升级 Dovecote Bridge 在 &lt;a&gt;全部 PC&lt;/a&gt;.</source>
        <translation>Upgrade Dovecote Bridge on &lt;a&gt;all computers&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>加入工作组</source>
        <translation>Join Group</translation>
    </message>
    <message>
        <source>创建工作组</source>
        <translation>Create Group</translation>
    </message>
    <message>
        <source>再次输入密码</source>
        <translation>Enter Password Again</translation>
    </message>
    <message>
        <source>立即连接</source>
        <translation>Connect Now</translation>
    </message>
    <message>
        <source>再次输入</source>
        <translation>Enter Again</translation>
    </message>
    <message>
        <source>再次输入安全ID</source>
        <translation>Enter Security ID Again</translation>
    </message>
    <message>
        <source>检查升级</source>
        <translation>Check for Upgrade</translation>
    </message>
    <message>
        <source>全部 PC</source>
        <translation>All Computers</translation>
    </message>
    <message>
        <source>局域网</source>
        <translation>LAN</translation>
    </message>
    <message>
        <source>互联网</source>
        <translation>Internet</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>服务器</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>在线</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>连接方式：Group ( %1 )</source>
        <translation>Connection: Group ( %1 )</translation>
    </message>
    <message>
        <source>连接方式：Computer ( %1 )</source>
        <translation>Connection: Computer ( %1 )</translation>
    </message>
    <message>
        <source>连接方式：局域网</source>
        <translation>Connection: LAN</translation>
    </message>
    <message>
        <source>电脑名称</source>
        <translation>Computer Name</translation>
    </message>
    <message>
        <source>IP 地址</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>能否连接</source>
        <translation>Reachable</translation>
    </message>
    <message>
        <source>文件完成</source>
        <translation>Completed</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>文件未完成 ( %1 )</source>
        <translation>Incomplete ( %1 )</translation>
    </message>
    <message>
        <source>文件未完成</source>
        <translation>Incomplete</translation>
    </message>
    <message>
        <source>%1 可用</source>
        <translation>%1 free</translation>
    </message>
    <message>
        <source>不能写入</source>
        <translation>Cannot Write</translation>
    </message>
    <message>
        <source>手动</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>每隔几分钟</source>
        <translation>Every Few Minutes</translation>
    </message>
    <message>
        <source>每隔几小时</source>
        <translation>Every Few Hours</translation>
    </message>
    <message>
        <source>每天传一次</source>
        <translation>Once a Day</translation>
    </message>
    <message>
        <source>每周传一次</source>
        <translation>Once a Week</translation>
    </message>
    <message>
        <source>每月传一次</source>
        <translation>Once a Month</translation>
    </message>
    <message>
        <source>日程安排</source>
        <translation>Schedule</translation>
    </message>
    <message>
        <source>间隔分钟</source>
        <translation>Interval (minutes)</translation>
    </message>
    <message>
        <source>间隔小时</source>
        <translation>Interval (hours)</translation>
    </message>
    <message>
        <source>每天几点</source>
        <translation>Time of Day</translation>
    </message>
    <message>
        <source>星期几</source>
        <translation>Day of Week</translation>
    </message>
    <message>
        <source>每月几号</source>
        <translation>Day of Month</translation>
    </message>
    <message>
        <source>拥有者离线</source>
        <translation>Owner Offline</translation>
    </message>
    <message>
        <source>通用设置</source>
        <translation>General</translation>
    </message>
    <message>
        <source>网络设置</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>安全设置</source>
        <translation>Security</translation>
    </message>
    <message>
        <source>工作组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>指定电脑</source>
        <translation>Specific Computer</translation>
    </message>
    <message>
        <source>连接指定电脑（高级功能）</source>
        <translation>Connect to a Computer (Advanced)</translation>
    </message>
    <message>
        <source>域名或IP地址:</source>
        <translation>Domain or IP address:</translation>
    </message>
    <message>
        <source>端口号:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>连接其他电脑</source>
        <translation>Connect to Another Computer</translation>
    </message>
    <message>
        <source>我的IP地址和端口号</source>
        <translation>My IP Address and Port</translation>
    </message>
    <message>
        <source>Bug 报告</source>
        <translation>Bug Report</translation>
    </message>
    <message>
        <source>调试详情</source>
        <translation>Debug Details</translation>
    </message>
    <message>
        <source>线程 ID</source>
        <translation>Thread ID</translation>
    </message>
    <message>
        <source>线程名称</source>
        <translation>Thread Name</translation>
    </message>
    <message>
        <source>调试列表</source>
        <translation>Debug List</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>请选择一个文件夹去接收文件</source>
        <translation>Choose a folder to receive files into</translation>
    </message>
    <message>
        <source>定时传送文件时间设置</source>
        <translation>Scheduled Sending</translation>
    </message>
    <message>
        <source>时间间隔：</source>
        <translation>Interval:</translation>
    </message>
    <message>
        <source>星期日</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>星期一</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>星期二</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>星期三</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>星期四</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>星期五</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>星期六</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>间隔分钟：</source>
        <translation>Every (minutes):</translation>
    </message>
    <message>
        <source>间隔小时：</source>
        <translation>Every (hours):</translation>
    </message>
    <message>
        <source>每天几点：</source>
        <translation>Time of day:</translation>
    </message>
    <message>
        <source>星期几：</source>
        <translation>Day of week:</translation>
    </message>
    <message>
        <source>每月几号：</source>
        <translation>Day of month:</translation>
    </message>
    <message>
        <source>不作任何限制</source>
        <translation>No Limit</translation>
    </message>
    <message>
        <source>选择文件或文件夹共享</source>
        <translation>Choose Files or Folders to Share</translation>
    </message>
    <message>
        <source>路径</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>文件大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>修改日期</source>
        <translation>Date Modified</translation>
    </message>
    <message>
        <source>传送文件或文件夹</source>
        <translation>Send Files or Folders</translation>
    </message>
    <message>
        <source>选择文件</source>
        <translation>Choose Files</translation>
    </message>
    <message>
        <source>选择文件夹</source>
        <translation>Choose Folder</translation>
    </message>
    <message>
        <source>手动输入</source>
        <translation>Type a Path</translation>
    </message>
    <message>
        <source>取消选择</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>历史记录</source>
        <translation>History</translation>
    </message>
    <message>
        <source>传送文件</source>
        <translation>Send Files</translation>
    </message>
    <message>
        <source>目标文件夹</source>
        <translation>Destination Folder</translation>
    </message>
    <message>
        <source>可用空间</source>
        <translation>Free Space</translation>
    </message>
    <message>
        <source>全选在线PC</source>
        <translation>All Online Computers</translation>
    </message>
    <message>
        <source>全选所有PC</source>
        <translation>All Computers</translation>
    </message>
    <message>
        <source>清除选择</source>
        <translation>Clear Selection</translation>
    </message>
    <message>
        <source>目标对象</source>
        <translation>Destinations</translation>
    </message>
    <message>
        <source>加入后缀名</source>
        <translation>Add Extension</translation>
    </message>
    <message>
        <source>删除规则</source>
        <translation>Remove Rule</translation>
    </message>
    <message>
        <source>文件选择</source>
        <translation>File Selection</translation>
    </message>
    <message>
        <source>编辑文件后缀名</source>
        <translation>Edit File Extensions</translation>
    </message>
    <message>
        <source>文件大小限制</source>
        <translation>File Size Limits</translation>
    </message>
    <message>
        <source>文件小于 ...</source>
        <translation>Files smaller than ...</translation>
    </message>
    <message>
        <source>文件大于 ...</source>
        <translation>Files larger than ...</translation>
    </message>
    <message>
        <source>排除隐藏文件</source>
        <translation>Exclude hidden files</translation>
    </message>
    <message>
        <source>将传送符合以下规则的文件</source>
        <translation>Send files matching these rules</translation>
    </message>
    <message>
        <source>不传送符合以下规则的文件</source>
        <translation>Do not send files matching these rules</translation>
    </message>
    <message>
        <source>高级筛选</source>
        <translation>Advanced Filters</translation>
    </message>
    <message>
        <source>下一步</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>我的 PC 选项</source>
        <translation>My Computer Options</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>传输日志文件</source>
        <translation>Transfer Log</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File Name</translation>
    </message>
    <message>
        <source>目录</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>完成时间</source>
        <translation>Completed At</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>打开文件夹</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>运行文件</source>
        <translation>Run File</translation>
    </message>
    <message>
        <source>你必须在所有运行Dovecote Bridge的PC上更新软件</source>
        <translation>Upgrade Dovecote Bridge on every computer that runs it</translation>
    </message>
    <message>
        <source>PC 名称</source>
        <translation>Computer Name</translation>
    </message>
    <message>
        <source>软件退出确认</source>
        <translation>Confirm Exit</translation>
    </message>
    <message>
        <source>你确定要退出吗？</source>
        <translation>Are you sure you want to exit?</translation>
    </message>
    <message>
        <source>下次不再询问</source>
        <translation>Do not ask again</translation>
    </message>
    <message>
        <source>创建</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>软件升级</source>
        <translation>Software Upgrade</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>使用手册</source>
        <translation>User Manual</translation>
    </message>
    <message>
        <source>产品留言</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>访问官网</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>关于 Dovecote Bridge</source>
        <translation>About Dovecote Bridge</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>打开主面板</source>
        <translation>Open Main Window</translation>
    </message>
    <message>
        <source>退出软件</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>重传</source>
        <translation>Resend</translation>
    </message>
    <message>
        <source>传送文件 ...</source>
        <translation>Send Files ...</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>清除日志</source>
        <translation>Clear Log</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>日志文件</source>
        <translation>Log File</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>连接方式</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>网络状态</source>
        <translation>Network Status</translation>
    </message>
    <message>
        <source>传输速度</source>
        <translation>Transfer Speed</translation>
    </message>
    <message>
        <source>限制在:  </source>
        <translation>Limit to:  </translation>
    </message>
    <message>
        <source>选择主窗口显示的文件夹</source>
        <translation>Choose the folders the main window shows</translation>
    </message>
    <message>
        <source>全选在线 PC</source>
        <translation>All Online Computers</translation>
    </message>
    <message>
        <source>全选 PC</source>
        <translation>All Computers</translation>
    </message>
    <message>
        <source>取消全选</source>
        <translation>Select None</translation>
    </message>
    <message>
        <source>我的电脑</source>
        <translation>My Computer</translation>
    </message>
    <message>
        <source>新增存储文件夹</source>
        <translation>Add Receive Folder</translation>
    </message>
    <message>
        <source>增加一个文件夹去接收文件</source>
        <translation>Add a folder to receive files into</translation>
    </message>
    <message>
        <source>下载共享文件 ...</source>
        <translation>Download ...</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>浏览共享文件夹</source>
        <translation>Browse the shared folder</translation>
    </message>
    <message>
        <source>浏览历史</source>
        <translation>Browse History</translation>
    </message>
    <message>
        <source>收缩全部节点</source>
        <translation>Collapse All</translation>
    </message>
    <message>
        <source>展开全部节点</source>
        <translation>Expand All</translation>
    </message>
    <message>
        <source>管理本地共享</source>
        <translation>My Shares</translation>
    </message>
    <message>
        <source>没有可下载的文件或文件夹</source>
        <translation>No files or folders to download</translation>
    </message>
    <message>
        <source>下载历史</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>&lt;&lt; 隐藏</source>
        <translation>&lt;&lt; Hide</translation>
    </message>
    <message>
        <source>重新下载</source>
        <translation>Download Again</translation>
    </message>
    <message>
        <source>显示 &gt;&gt;</source>
        <translation>Show &gt;&gt;</translation>
    </message>
    <message>
        <source>下载速度</source>
        <translation>Download Speed</translation>
    </message>
    <message>
        <source>限制到：  </source>
        <translation>Limit to:  </translation>
    </message>
    <message>
        <source>清除历史记录</source>
        <translation>Clear History</translation>
    </message>
    <message>
        <source>网络连接情况</source>
        <translation>Network Connections</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>我的电脑状态</source>
        <translation>My Computer Status</translation>
    </message>
    <message>
        <source>创建工作组 (工作组PC相互传输文件)</source>
        <translation>Create a Group (its computers exchange files)</translation>
    </message>
    <message>
        <source>加入工作组 (工作组已被创建)</source>
        <translation>Join a Group (the group exists already)</translation>
    </message>
    <message>
        <source>连接指定电脑 (高级功能)</source>
        <translation>Connect to a Computer (Advanced)</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>修改时间</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>搜下一个</source>
        <translation>Find Next</translation>
    </message>
    <message>
        <source>下载到 ...</source>
        <translation>Download To ...</translation>
    </message>
    <message>
        <source>拥有者：</source>
        <translation>Owner:</translation>
    </message>
    <message>
        <source>浏览 ...</source>
        <translation>Browse ...</translation>
    </message>
    <message>
        <source>下载到：</source>
        <translation>Download to:</translation>
    </message>
    <message>
        <source>文件名：</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>下载文件</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>下载完成自动运行</source>
        <translation>Run When Downloaded</translation>
    </message>
    <message>
        <source>下载完成自动打开文件夹</source>
        <translation>Open Folder When Downloaded</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>我的电脑名称</source>
        <translation>My computer name</translation>
    </message>
    <message>
        <source>我的电脑ID</source>
        <translation>My computer ID</translation>
    </message>
    <message>
        <source>软件设置</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>开机自动运行软件。</source>
        <translation>Start the program when I log on.</translation>
    </message>
    <message>
        <source>软件退出时弹出提示。</source>
        <translation>Ask before the program exits.</translation>
    </message>
    <message>
        <source>网络连接</source>
        <translation>Network Connection</translation>
    </message>
    <message>
        <source>连接方式：</source>
        <translation>Connect by:</translation>
    </message>
    <message>
        <source>* 通过局域网自动连接其他电脑。</source>
        <translation>* Connects to the other computers on the local network automatically.</translation>
    </message>
    <message>
        <source>* 同一个工作组中的电脑会自动连接，这些电脑可以是在局域网或广域网中。</source>
        <translation>* Computers of the same group connect automatically, on the local network or over the Internet.</translation>
    </message>
    <message>
        <source>工作组帐号</source>
        <translation>Group account</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>你还没有工作组帐号，点击这里去创建一个新的工作组帐号。</source>
        <translation>No group account yet? Click here to create a new one.</translation>
    </message>
    <message>
        <source>* 通过真实的IP地址或域名和端口号使用TCP协议连接其他电脑，这台电脑可以是在局域网或广域网中。</source>
        <translation>* Connects over TCP to another computer by its real IP address or domain name and port, on the local network or over the Internet.</translation>
    </message>
    <message>
        <source>域名/IP地址：</source>
        <translation>Domain/IP address:</translation>
    </message>
    <message>
        <source>端口号：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>局域网IP：</source>
        <translation>LAN IP:</translation>
    </message>
    <message>
        <source>局域网端口：</source>
        <translation>LAN port:</translation>
    </message>
    <message>
        <source>广域网IP：</source>
        <translation>Internet IP:</translation>
    </message>
    <message>
        <source>广域网端口：</source>
        <translation>Internet port:</translation>
    </message>
    <message>
        <source>在网络中使用安全ID</source>
        <translation>Use a security ID on the network</translation>
    </message>
    <message>
        <source>安全ID：</source>
        <translation>Security ID:</translation>
    </message>
    <message>
        <source>（必填）</source>
        <translation>(required)</translation>
    </message>
    <message>
        <source>功能说明：只允许拥有相同网络安全ID的电脑相互连接。</source>
        <translation>Only computers with the same network security ID connect to each other.</translation>
    </message>
    <message>
        <source>选择文件或文件夹去下载</source>
        <translation>Choose Files or Folders to Download</translation>
    </message>
    <message>
        <source>浏览文件</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>搜索文件</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>下载完成自动打开</source>
        <translation>Open when downloaded</translation>
    </message>
    <message>
        <source>卸载问卷</source>
        <translation>Uninstall Survey</translation>
    </message>
    <message>
        <source>原因：</source>
        <translation>Reasons:</translation>
    </message>
    <message>
        <source>建议/原因：</source>
        <translation>Suggestion/reason:</translation>
    </message>
    <message>
        <source>（请告诉我们您的需求，我们将会为您添加）</source>
        <translation>(Tell us what you need and we will add it)</translation>
    </message>
    <message>
        <source>卸载</source>
        <translation>Uninstall</translation>
    </message>
    <message>
        <source>共享文件夹信息载入中 ...</source>
        <translation>Loading the shared folder ...</translation>
    </message>
    <message>
        <source>接收文件</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>存储在</source>
        <translation>Saved in</translation>
    </message>
    <message>
        <source>我的电脑 ( %1 )</source>
        <translation>My Computer ( %1 )</translation>
    </message>
    <message>
        <source>文件份数</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>接收任务</source>
        <translation>Receive Task</translation>
    </message>
    <message>
        <source>源文件</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>文件数</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>完成情况</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>接收时间</source>
        <translation>Received At</translation>
    </message>
    <message>
        <source>任务状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>我的文件</source>
        <translation>My files</translation>
    </message>
    <message>
        <source>传给</source>
        <translation>Sent to</translation>
    </message>
    <message>
        <source>传文件到这里</source>
        <translation>Send Files Here</translation>
    </message>
    <message>
        <source>传送任务</source>
        <translation>Send Task</translation>
    </message>
    <message>
        <source>下次传送时间</source>
        <translation>Next Send</translation>
    </message>
    <message>
        <source>&lt;font size=&quot;14&quot;&gt;把电脑中的文件拖放到这个目标文件夹立即去传送&lt;/font&gt;</source>
        <translation>&lt;font size=&quot;14&quot;&gt;Drop files here to send them to this destination now&lt;/font&gt;</translation>
    </message>
    <message>
        <source>在线 PC</source>
        <translation>Online Computers</translation>
    </message>
    <message>
        <source>工作组 PC</source>
        <translation>Group Computers</translation>
    </message>
    <message>
        <source>下载到</source>
        <translation>Download to</translation>
    </message>
    <message>
        <source>共享文件项</source>
        <translation>Shared Items</translation>
    </message>
    <message>
        <source>下载任务</source>
        <translation>Download Task</translation>
    </message>
    <message>
        <source>拥有者</source>
        <translation>Owner</translation>
    </message>
    <message>
        <source>软件已经运行在网络的多台PC上，但软件没有发现其他PC</source>
        <translation>It runs on several computers of the network but finds no other computer</translation>
    </message>
    <message>
        <source>软件无法传送文件</source>
        <translation>It cannot send files</translation>
    </message>
    <message>
        <source>软件安装完成之后，无法使用</source>
        <translation>It does not work after installing</translation>
    </message>
    <message>
        <source>我需要一个在线传送服务，但不是在两台PC之间</source>
        <translation>I need an online transfer service, not one between two computers</translation>
    </message>
    <message>
        <source>我不知道怎样去使用</source>
        <translation>I do not know how to use it</translation>
    </message>
    <message>
        <source>其他原因</source>
        <translation>Other reason</translation>
    </message>
    <message>
        <source>%1 日志文件</source>
        <translation>%1 Log</translation>
    </message>
    <message>
        <source>文件未完成 (%1)</source>
        <translation>Incomplete (%1)</translation>
    </message>
    <message>
        <source>找不到 %1</source>
        <translation>Cannot find %1</translation>
    </message>
    <message>
        <source>自动 (跟随系统)</source>
        <translation>Automatic (from the system)</translation>
    </message>
    <message>
        <source>界面语言：</source>
        <translation>Window language:</translation>
    </message>
    <message>
        <source>界面语言将在软件下次启动时更改。</source>
        <translation>The windows change language the next time the program starts.</translation>
    </message>
    <message>
        <source>Dovecote Bridge %1 is available (this is %2). Download it from %3</source>
        <translation>Dovecote Bridge %1 is available (this is %2). Download it from %3</translation>
    </message>
    <message>
        <source>Dovecote Bridge %1 is the newest version.</source>
        <translation>Dovecote Bridge %1 is the newest version.</translation>
    </message>
    <message>
        <source>The upgrade information could not be read. Please try again later.</source>
        <translation>The upgrade information could not be read. Please try again later.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Dovecote Bridge</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Are you sure to clear all success records?</source>
        <translation>Are you sure you want to clear all completed records?</translation>
    </message>
    <message numerus="yes">
        <source>%1 Days</source>
        <translation>
            <numerusform>%1 day</numerusform>
            <numerusform>%1 days</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 Hours</source>
        <translation>
            <numerusform>%1 hour</numerusform>
            <numerusform>%1 hours</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 Minutes</source>
        <translation>
            <numerusform>%1 minute</numerusform>
            <numerusform>%1 minutes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 Seconds</source>
        <translation>
            <numerusform>%1 second</numerusform>
            <numerusform>%1 seconds</numerusform>
        </translation>
    </message>
    <message>
        <source>Receive File Completed</source>
        <translation>File Received</translation>
    </message>
    <message>
        <source>Receive From</source>
        <translation>From</translation>
    </message>
    <message>
        <source>Upload Speed</source>
        <translation>Upload Speed</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>Download Speed</translation>
    </message>
    <message>
        <source>Network Connections</source>
        <translation>Network Connection</translation>
    </message>
    <message>
        <source>My Computer Status</source>
        <translation>My Computer Status</translation>
    </message>
    <message>
        <source>Please input Domain or Ip</source>
        <translation>Please enter a domain name or IP address</translation>
    </message>
    <message>
        <source>Port number is incorrect. Please Input a number between 1 and 65535</source>
        <translation>The port number is incorrect. Please enter a number between 1 and 65535.</translation>
    </message>
    <message>
        <source>Your Security ID Number and %1 Security ID Number are not matched</source>
        <translation>Your security ID does not match the security ID of %1.</translation>
    </message>
    <message>
        <source>Please input Group Name</source>
        <translation>Please enter the group name.</translation>
    </message>
    <message>
        <source>Please input Password</source>
        <translation>Please enter the password.</translation>
    </message>
    <message>
        <source>Group name is invalid: at most 128 bytes, not only spaces, no control characters and no &quot;&lt;&quot;</source>
        <translation>The group name is invalid: it may have at most 128 bytes, not only spaces, and no control characters or &quot;&lt;&quot;.</translation>
    </message>
    <message>
        <source>Please input email adress</source>
        <translation>Please enter an e-mail address.</translation>
    </message>
    <message>
        <source>Email address is invalid</source>
        <translation>The e-mail address is invalid.</translation>
    </message>
    <message>
        <source>Password and Retype Password are not matched</source>
        <translation>The two passwords do not match.</translation>
    </message>
    <message>
        <source>You have successfully signed up a remote network group account.
Please also run Dovecote Bridge on other computers and join the network group &quot;%1&quot;.</source>
        <translation>You have created the group.
Run Dovecote Bridge on your other computers and join the group &quot;%1&quot; there.</translation>
    </message>
    <message>
        <source>The group service allows no more sign-ups from this address now. Please try again after %1.</source>
        <translation>The group service accepts no more sign-ups from this address for now. Please try again in %1.</translation>
    </message>
    <message>
        <source>The group service refused the sign-up: the group name or the e-mail address is not accepted.</source>
        <translation>The group service refused the sign-up: the group name or the e-mail address is not accepted.</translation>
    </message>
    <message>
        <source>The group service did not answer (%1). Please try again later.</source>
        <translation>The group service did not answer (%1). Please try again later.</translation>
    </message>
    <message>
        <source>Account name &quot;%1&quot; does not exist.</source>
        <translation>The group &quot;%1&quot; does not exist.</translation>
    </message>
    <message>
        <source>Password is incorrect.Please input password again.</source>
        <translation>The password is incorrect. Please enter it again.</translation>
    </message>
    <message>
        <source>Broadcast message only for LAN network connections to search LAN computers</source>
        <translation>Broadcasts are used only in LAN mode, to find the computers of the LAN.</translation>
    </message>
    <message>
        <source>Broadcast port is occupied by other application.</source>
        <translation>The broadcast port is in use by another program.</translation>
    </message>
    <message>
        <source>If other LAN computers cannot connect to your computers, please check your firewall. </source>
        <translation>If other LAN computers cannot connect to this computer, please check your firewall.</translation>
    </message>
    <message>
        <source>If other Internet computers cannot connect to your computers, please make sure your router internet port number is mapping to your computer port number</source>
        <translation>If computers on the Internet cannot connect to this computer, please make sure your router forwards its Internet port to this computer&apos;s port.</translation>
    </message>
    <message>
        <source>LAN</source>
        <translation>LAN</translation>
    </message>
    <message>
        <source>Group: %1</source>
        <translation>Group: %1</translation>
    </message>
    <message>
        <source>Connect to pc: %1</source>
        <translation>Connect to computer: %1</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Yes. %1</source>
        <translation>Yes. %1</translation>
    </message>
    <message>
        <source>Yes. Control Url: %1</source>
        <translation>Yes. Control URL: %1</translation>
    </message>
    <message>
        <source>Broadcast Port ( UDP )</source>
        <translation>Broadcast Port (UDP)</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>N/A</translation>
    </message>
    <message>
        <source>Broadcast Revceive</source>
        <translation>Broadcast Receive</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>LAN IP</source>
        <translation>LAN IP</translation>
    </message>
    <message>
        <source>LAN Port ( TCP )</source>
        <translation>LAN Port (TCP)</translation>
    </message>
    <message>
        <source>LAN Socket Accept</source>
        <translation>LAN Connections In</translation>
    </message>
    <message>
        <source>no connection from another LAN computer yet</source>
        <translation>no connection from another LAN computer yet</translation>
    </message>
    <message>
        <source>have not accept any connections from other LAN computers</source>
        <translation>no connection from other LAN computers has been accepted</translation>
    </message>
    <message>
        <source>Internet IP</source>
        <translation>Internet IP</translation>
    </message>
    <message>
        <source>Internet Port ( TCP )</source>
        <translation>Internet Port (TCP)</translation>
    </message>
    <message>
        <source>nternet Socket Accept</source>
        <translation>Internet Connections In</translation>
    </message>
    <message>
        <source>have not accept any connections from other Internet computers</source>
        <translation>no connection from Internet computers has been accepted</translation>
    </message>
    <message>
        <source>Upnp Route</source>
        <translation>UPnP Router</translation>
    </message>
    <message>
        <source>Upnp Port Mapping</source>
        <translation>UPnP Port Mapping</translation>
    </message>
    <message>
        <source>Failure</source>
        <translation>Failure</translation>
    </message>
    <message>
        <source>It will connect again after %1 or you can </source>
        <translation>It will connect again in %1, or you can</translation>
    </message>
    <message>
        <source>Group &quot;%1&quot; does not exist.</source>
        <translation>The group &quot;%1&quot; does not exist.</translation>
    </message>
    <message>
        <source>Group &quot;%1&quot; password is incorrect.</source>
        <translation>The password of the group &quot;%1&quot; is incorrect.</translation>
    </message>
    <message>
        <source>Can not parse &quot;%1&quot; to ip address.</source>
        <translation>&quot;%1&quot; could not be resolved to an IP address.</translation>
    </message>
    <message>
        <source>Remote computer &quot;%1&quot; cannot connect.</source>
        <translation>The remote computer &quot;%1&quot; cannot be reached.</translation>
    </message>
    <message>
        <source>Group &quot;%1&quot; does not list this computer, so other computers cannot find it. Check that the computer name has at most 256 bytes and no &quot;&lt;&quot;.</source>
        <translation>The group &quot;%1&quot; does not list this computer, so other computers cannot find it. Check that the computer name has at most 256 bytes and no &quot;&lt;&quot;.</translation>
    </message>
    <message>
        <source>Receiving</source>
        <translation>Receiving</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>Not Exist</source>
        <translation>Not found</translation>
    </message>
    <message>
        <source>Cannot Write</source>
        <translation>Cannot write</translation>
    </message>
    <message>
        <source>Receive Cancel</source>
        <translation>Cancelled by the receiver</translation>
    </message>
    <message>
        <source>Destination Busy</source>
        <translation>Destination busy</translation>
    </message>
    <message>
        <source>Analyzing</source>
        <translation>Analyzing</translation>
    </message>
    <message>
        <source>Sending</source>
        <translation>Sending</translation>
    </message>
    <message>
        <source>Space Insufficient</source>
        <translation>Not enough space</translation>
    </message>
    <message>
        <source>Cannot Connect</source>
        <translation>Cannot connect</translation>
    </message>
    <message>
        <source>Speed ( Limited )</source>
        <translation>Speed (limited)</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Transfer File Speed: %1</source>
        <translation>Sending speed: %1</translation>
    </message>
    <message>
        <source>Limit to %1</source>
        <translation>limited to %1</translation>
    </message>
    <message>
        <source>Unlimited</source>
        <translation>unlimited</translation>
    </message>
    <message>
        <source>Share Path Not Exist</source>
        <translation>Shared path not found</translation>
    </message>
    <message>
        <source>Can not Write</source>
        <translation>Cannot write</translation>
    </message>
    <message>
        <source>Owner Busy</source>
        <translation>Owner busy</translation>
    </message>
    <message>
        <source>Can not Connect to Owner</source>
        <translation>Cannot connect to the owner</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Downloading</translation>
    </message>
    <message>
        <source>Download Speed: %1</source>
        <translation>Download speed: %1</translation>
    </message>
    <message>
        <source>LAN IP:</source>
        <translation>LAN IP:</translation>
    </message>
    <message>
        <source>LAN Port ( TCP ):</source>
        <translation>LAN port (TCP):</translation>
    </message>
    <message>
        <source>Internet IP:</source>
        <translation>Internet IP:</translation>
    </message>
    <message>
        <source>Internet Port ( TCP ):</source>
        <translation>Internet port (TCP):</translation>
    </message>
    <message>
        <source>Remote Files: </source>
        <translation>File: </translation>
    </message>
    <message>
        <source>Group Name:</source>
        <translation>Group name:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>E-mail:</translation>
    </message>
    <message>
        <source>Retype Password:</source>
        <translation>Repeat password:</translation>
    </message>
    <message>
        <source>Group name &quot;%1&quot; is exist.</source>
        <translation>The group name &quot;%1&quot; is taken.</translation>
    </message>
    <message>
        <source>Send path for my computer</source>
        <translation>Destinations on this computer</translation>
    </message>
    <message>
        <source>Share path for my computer</source>
        <translation>Shares of this computer</translation>
    </message>
    <message>
        <source>Select folder for share</source>
        <translation>Choose a folder to share</translation>
    </message>
    <message>
        <source>Manually Input</source>
        <translation>Type a Path</translation>
    </message>
    <message>
        <source>Enter Path</source>
        <translation>Path:</translation>
    </message>
    <message>
        <source>%1 does not exist.</source>
        <translation>%1 does not exist.</translation>
    </message>
    <message>
        <source>Are you sure to restart network?</source>
        <translation>Are you sure you want to restart the network?</translation>
    </message>
    <message>
        <source>%1 Schedule</source>
        <translation>%1 Schedule</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>File Date</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>File or Folder Name</source>
        <translation>File or folder path:</translation>
    </message>
    <message>
        <source>select a folder to send</source>
        <translation>Choose a folder to send</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>KB</translation>
    </message>
    <message>
        <source>Please select files or folders to send</source>
        <translation>Please choose the files or folders to send.</translation>
    </message>
    <message>
        <source>Please select destination driectory</source>
        <translation>Please choose a destination folder.</translation>
    </message>
    <message>
        <source>Download Again</source>
        <translation>Download Again</translation>
    </message>
    <message>
        <source>My Computer</source>
        <translation>My Computer</translation>
    </message>
    <message>
        <source>KB / S</source>
        <translation>KB/s</translation>
    </message>
    <message>
        <source>MB / S</source>
        <translation>MB/s</translation>
    </message>
    <message>
        <source>Cannot Connect to Owner</source>
        <translation>Cannot connect to the owner</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>Download and Run</translation>
    </message>
    <message>
        <source>Explorer</source>
        <translation>Download and Open Folder</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>File version=</source>
        <translation>File version=</translation>
    </message>
    <message>
        <source>Description=</source>
        <translation>Description=</translation>
    </message>
    <message>
        <source>Copyright=</source>
        <translation>Copyright=</translation>
    </message>
    <message>
        <source>Title=</source>
        <translation>Title=</translation>
    </message>
    <message>
        <source>Artist=</source>
        <translation>Artist=</translation>
    </message>
    <message>
        <source>Album Title=</source>
        <translation>Album=</translation>
    </message>
    <message>
        <source>Year=</source>
        <translation>Year=</translation>
    </message>
    <message numerus="yes">
        <source>Column %n</source>
        <translation>
            <numerusform>Column %n</numerusform>
            <numerusform>Column %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 项</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
    <message>
        <source>Save Path</source>
        <translation>Saved in</translation>
    </message>
    <message>
        <source>Include Filter</source>
        <translation>Include rules</translation>
    </message>
    <message>
        <source>Exclude Filter</source>
        <translation>Exclude rules</translation>
    </message>
    <message numerus="yes">
        <source> ( %n 共享项 )</source>
        <translation>
            <numerusform> ( %n shared item )</numerusform>
            <numerusform> ( %n shared items )</numerusform>
        </translation>
    </message>
    <message>
        <source>这个文件已不存在</source>
        <translation>This file no longer exists.</translation>
    </message>
    <message>
        <source>这个文件没有可显示的预览</source>
        <translation>There is no preview for this file.</translation>
    </message>
    <message>
        <source>Can not preview this file</source>
        <translation>This file cannot be previewed.</translation>
    </message>
    <message numerus="yes">
        <source>Analyzing %1 Files</source>
        <translation>
            <numerusform>Analyzing %1 file</numerusform>
            <numerusform>Analyzing %1 files</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 - 预览</source>
        <translation>%1 - Preview</translation>
    </message>
    <message>
        <source>This computer has a new ID (%1) because %2. </source>
        <translation>This computer has a new ID (%1) because %2. </translation>
    </message>
    <message>
        <source>The damaged file could not be copied aside. </source>
        <translation>The damaged file could not be copied aside. </translation>
    </message>
    <message>
        <source>The damaged file was kept as %1. </source>
        <translation>The damaged file was kept as %1. </translation>
    </message>
    <message>
        <source>Other computers will see this computer as a new one.</source>
        <translation>Other computers will see this computer as a new one.</translation>
    </message>
    <message>
        <source>MyConfig.dat is a link to a file that cannot be read</source>
        <translation>MyConfig.dat is a link to a file that cannot be read</translation>
    </message>
    <message>
        <source>MyConfig.dat cannot be read</source>
        <translation>MyConfig.dat cannot be read</translation>
    </message>
    <message>
        <source>the computer ID in MyConfig.dat cannot be read</source>
        <translation>the computer ID in MyConfig.dat cannot be read</translation>
    </message>
    <message>
        <source>MyConfig.dat was empty</source>
        <translation>MyConfig.dat was empty</translation>
    </message>
    <message>
        <source>MyConfig.dat is damaged: it holds no computer ID</source>
        <translation>MyConfig.dat is damaged: it holds no computer ID</translation>
    </message>
    <message>
        <source>Please input Computer Name</source>
        <translation>Please enter a computer name.</translation>
    </message>
    <message>
        <source>Computer Name is invalid: at most 256 bytes, no control characters and no &quot;&lt;&quot; (a group would not list this computer)</source>
        <translation>The computer name is invalid: it may have at most 256 bytes and no control characters or &quot;&lt;&quot; (a group would not list this computer).</translation>
    </message>
    <message>
        <source>Please input ID Number</source>
        <translation>Please enter the security ID.</translation>
    </message>
    <message>
        <source>Read File Error</source>
        <translation>Cannot read the file</translation>
    </message>
    <message>
        <source>Write File Error</source>
        <translation>Cannot write the file</translation>
    </message>
    <message>
        <source>Send File Error</source>
        <translation>Sending failed</translation>
    </message>
    <message>
        <source>Receive File Error</source>
        <translation>Receiving failed</translation>
    </message>
    <message>
        <source>Lost Connect Error</source>
        <translation>Connection lost</translation>
    </message>
    <message>
        <source>Share File Error</source>
        <translation>Sharing failed</translation>
    </message>
    <message>
        <source>Share Down File Error</source>
        <translation>Download failed</translation>
    </message>
</context>
</TS>
