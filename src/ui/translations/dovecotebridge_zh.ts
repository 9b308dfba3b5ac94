<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh" sourcelanguage="zh_CN">
<context>
    <name>Face</name>
    <message>
        <source>您确定要删除吗？</source>
        <translation>您确定要删除吗？</translation>
    </message>
    <message>
        <source>传送</source>
        <translation>传送</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>共享</source>
        <translation>共享</translation>
    </message>
    <message>
        <source>文件传送</source>
        <translation>文件传送</translation>
    </message>
    <message>
        <source>文件共享</source>
        <translation>文件共享</translation>
    </message>
    <message>
        <source>文件接收</source>
        <translation>文件接收</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>连接中</source>
        <translation>连接中</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>已连接</translation>
    </message>
    <message>
        <source>局域网</source>
        <translation>局域网</translation>
    </message>
    <message>
        <source>没有发现其他PC，不能传送和接收文件。</source>
        <translation>没有发现其他PC，不能传送和接收文件。</translation>
    </message>
    <message>
        <source>* 请在其他PC上运行Dovecote Bridge软件，并且让这些PC能连接通你。</source>
        <translation>* 请在其他PC上运行Dovecote Bridge软件，并且让这些PC能连接通你。</translation>
    </message>
    <message>
        <source>* 连通其他PC后，文件会轻松在PC间往来传送。</source>
        <translation>* 连通其他PC后，文件会轻松在PC间往来传送。</translation>
    </message>
    <message>
        <source>旧版本软件不能向新版本软件传送文件</source>
        <translation>旧版本软件不能向新版本软件传送文件</translation>
    </message>
    <message>
        <source>升级 Dovecote Bridge 在 &lt;a&gt;全部 PC&lt;/a&gt;.</source>
        <translation>升级 Dovecote Bridge 在 &lt;a&gt;全部 PC&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>加入工作组</source>
        <translation>加入工作组</translation>
    </message>
    <message>
        <source>创建工作组</source>
        <translation>创建工作组</translation>
    </message>
    <message>
        <source>再次输入密码</source>
        <translation>再次输入密码</translation>
    </message>
    <message>
        <source>立即连接</source>
        <translation>立即连接</translation>
    </message>
    <message>
        <source>再次输入</source>
        <translation>再次输入</translation>
    </message>
    <message>
        <source>再次输入安全ID</source>
        <translation>再次输入安全ID</translation>
    </message>
    <message>
        <source>检查升级</source>
        <translation>检查升级</translation>
    </message>
    <message>
        <source>全部 PC</source>
        <translation>全部 PC</translation>
    </message>
    <message>
        <source>互联网</source>
        <translation>互联网</translation>
    </message>
    <message>
        <source>是</source>
        <translation>是</translation>
    </message>
    <message>
        <source>否</source>
        <translation>否</translation>
    </message>
    <message>
        <source>服务器</source>
        <translation>服务器</translation>
    </message>
    <message>
        <source>在线</source>
        <translation>在线</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>离线</translation>
    </message>
    <message>
        <source>连接方式：Group ( %1 )</source>
        <translation>连接方式：工作组 ( %1 )</translation>
    </message>
    <message>
        <source>连接方式：Computer ( %1 )</source>
        <translation>连接方式：电脑 ( %1 )</translation>
    </message>
    <message>
        <source>连接方式：局域网</source>
        <translation>连接方式：局域网</translation>
    </message>
    <message>
        <source>电脑名称</source>
        <translation>电脑名称</translation>
    </message>
    <message>
        <source>IP 地址</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>能否连接</source>
        <translation>能否连接</translation>
    </message>
    <message>
        <source>文件完成</source>
        <translation>文件完成</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>文件未完成 ( %1 )</source>
        <translation>文件未完成 ( %1 )</translation>
    </message>
    <message>
        <source>文件未完成</source>
        <translation>文件未完成</translation>
    </message>
    <message>
        <source>%1 可用</source>
        <translation>%1 可用</translation>
    </message>
    <message>
        <source>不能写入</source>
        <translation>不能写入</translation>
    </message>
    <message>
        <source>手动</source>
        <translation>手动</translation>
    </message>
    <message>
        <source>每隔几分钟</source>
        <translation>每隔几分钟</translation>
    </message>
    <message>
        <source>每隔几小时</source>
        <translation>每隔几小时</translation>
    </message>
    <message>
        <source>每天传一次</source>
        <translation>每天传一次</translation>
    </message>
    <message>
        <source>每周传一次</source>
        <translation>每周传一次</translation>
    </message>
    <message>
        <source>每月传一次</source>
        <translation>每月传一次</translation>
    </message>
    <message>
        <source>日程安排</source>
        <translation>日程安排</translation>
    </message>
    <message>
        <source>间隔分钟</source>
        <translation>间隔分钟</translation>
    </message>
    <message>
        <source>间隔小时</source>
        <translation>间隔小时</translation>
    </message>
    <message>
        <source>每天几点</source>
        <translation>每天几点</translation>
    </message>
    <message>
        <source>星期几</source>
        <translation>星期几</translation>
    </message>
    <message>
        <source>每月几号</source>
        <translation>每月几号</translation>
    </message>
    <message>
        <source>拥有者离线</source>
        <translation>拥有者离线</translation>
    </message>
    <message>
        <source>通用设置</source>
        <translation>通用设置</translation>
    </message>
    <message>
        <source>网络设置</source>
        <translation>网络设置</translation>
    </message>
    <message>
        <source>安全设置</source>
        <translation>安全设置</translation>
    </message>
    <message>
        <source>工作组</source>
        <translation>工作组</translation>
    </message>
    <message>
        <source>指定电脑</source>
        <translation>指定电脑</translation>
    </message>
    <message>
        <source>连接指定电脑（高级功能）</source>
        <translation>连接指定电脑（高级功能）</translation>
    </message>
    <message>
        <source>域名或IP地址:</source>
        <translation>域名或IP地址:</translation>
    </message>
    <message>
        <source>端口号:</source>
        <translation>端口号:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>连接其他电脑</source>
        <translation>连接其他电脑</translation>
    </message>
    <message>
        <source>我的IP地址和端口号</source>
        <translation>我的IP地址和端口号</translation>
    </message>
    <message>
        <source>Bug 报告</source>
        <translation>Bug 报告</translation>
    </message>
    <message>
        <source>调试详情</source>
        <translation>调试详情</translation>
    </message>
    <message>
        <source>线程 ID</source>
        <translation>线程 ID</translation>
    </message>
    <message>
        <source>线程名称</source>
        <translation>线程名称</translation>
    </message>
    <message>
        <source>调试列表</source>
        <translation>调试列表</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>请选择一个文件夹去接收文件</source>
        <translation>请选择一个文件夹去接收文件</translation>
    </message>
    <message>
        <source>你必须在所有运行Dovecote Bridge的PC上更新软件</source>
        <translation>你必须在所有运行Dovecote Bridge的PC上更新软件</translation>
    </message>
    <message>
        <source>PC 名称</source>
        <translation>PC 名称</translation>
    </message>
    <message>
        <source>软件退出确认</source>
        <translation>软件退出确认</translation>
    </message>
    <message>
        <source>你确定要退出吗？</source>
        <translation>你确定要退出吗？</translation>
    </message>
    <message>
        <source>下次不再询问</source>
        <translation>下次不再询问</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>打开文件夹</source>
        <translation>打开文件夹</translation>
    </message>
    <message>
        <source>运行文件</source>
        <translation>运行文件</translation>
    </message>
    <message>
        <source>创建</source>
        <translation>创建</translation>
    </message>
    <message>
        <source>我的 PC 选项</source>
        <translation>我的 PC 选项</translation>
    </message>
    <message>
        <source>目标文件夹</source>
        <translation>目标文件夹</translation>
    </message>
    <message>
        <source>可用空间</source>
        <translation>可用空间</translation>
    </message>
    <message>
        <source>选择文件夹</source>
        <translation>选择文件夹</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>路径</source>
        <translation>路径</translation>
    </message>
    <message>
        <source>选择文件</source>
        <translation>选择文件</translation>
    </message>
    <message>
        <source>软件升级</source>
        <translation>软件升级</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>使用手册</source>
        <translation>使用手册</translation>
    </message>
    <message>
        <source>产品留言</source>
        <translation>产品留言</translation>
    </message>
    <message>
        <source>访问官网</source>
        <translation>访问官网</translation>
    </message>
    <message>
        <source>关于 Dovecote Bridge</source>
        <translation>关于 Dovecote Bridge</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>打开主面板</source>
        <translation>打开主面板</translation>
    </message>
    <message>
        <source>退出软件</source>
        <translation>退出软件</translation>
    </message>
    <message>
        <source>网络状态</source>
        <translation>网络状态</translation>
    </message>
    <message>
        <source>网络连接情况</source>
        <translation>网络连接情况</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>描述</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>我的电脑状态</source>
        <translation>我的电脑状态</translation>
    </message>
    <message>
        <source>创建工作组 (工作组PC相互传输文件)</source>
        <translation>创建工作组 (工作组PC相互传输文件)</translation>
    </message>
    <message>
        <source>加入工作组 (工作组已被创建)</source>
        <translation>加入工作组 (工作组已被创建)</translation>
    </message>
    <message>
        <source>连接指定电脑 (高级功能)</source>
        <translation>连接指定电脑 (高级功能)</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>预览</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>修改时间</source>
        <translation>修改时间</translation>
    </message>
    <message>
        <source>搜下一个</source>
        <translation>搜下一个</translation>
    </message>
    <message>
        <source>找不到 %1</source>
        <translation>找不到 %1</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>新增存储文件夹</source>
        <translation>新增存储文件夹</translation>
    </message>
    <message>
        <source>增加一个文件夹去接收文件</source>
        <translation>增加一个文件夹去接收文件</translation>
    </message>
    <message>
        <source>定时传送文件时间设置</source>
        <translation>定时传送文件时间设置</translation>
    </message>
    <message>
        <source>时间间隔：</source>
        <translation>时间间隔：</translation>
    </message>
    <message>
        <source>星期日</source>
        <translation>星期日</translation>
    </message>
    <message>
        <source>星期一</source>
        <translation>星期一</translation>
    </message>
    <message>
        <source>星期二</source>
        <translation>星期二</translation>
    </message>
    <message>
        <source>星期三</source>
        <translation>星期三</translation>
    </message>
    <message>
        <source>星期四</source>
        <translation>星期四</translation>
    </message>
    <message>
        <source>星期五</source>
        <translation>星期五</translation>
    </message>
    <message>
        <source>星期六</source>
        <translation>星期六</translation>
    </message>
    <message>
        <source>间隔分钟：</source>
        <translation>间隔分钟：</translation>
    </message>
    <message>
        <source>间隔小时：</source>
        <translation>间隔小时：</translation>
    </message>
    <message>
        <source>每天几点：</source>
        <translation>每天几点：</translation>
    </message>
    <message>
        <source>星期几：</source>
        <translation>星期几：</translation>
    </message>
    <message>
        <source>每月几号：</source>
        <translation>每月几号：</translation>
    </message>
    <message>
        <source>下载到 ...</source>
        <translation>下载到 ...</translation>
    </message>
    <message>
        <source>拥有者：</source>
        <translation>拥有者：</translation>
    </message>
    <message>
        <source>浏览 ...</source>
        <translation>浏览 ...</translation>
    </message>
    <message>
        <source>下载到：</source>
        <translation>下载到：</translation>
    </message>
    <message>
        <source>文件名：</source>
        <translation>文件名：</translation>
    </message>
    <message>
        <source>下载文件</source>
        <translation>下载文件</translation>
    </message>
    <message>
        <source>下载完成自动运行</source>
        <translation>下载完成自动运行</translation>
    </message>
    <message>
        <source>下载完成自动打开文件夹</source>
        <translation>下载完成自动打开文件夹</translation>
    </message>
    <message>
        <source>传送文件或文件夹</source>
        <translation>传送文件或文件夹</translation>
    </message>
    <message>
        <source>下一步</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>手动输入</source>
        <translation>手动输入</translation>
    </message>
    <message>
        <source>取消选择</source>
        <translation>取消选择</translation>
    </message>
    <message>
        <source>历史记录</source>
        <translation>历史记录</translation>
    </message>
    <message>
        <source>传送文件</source>
        <translation>传送文件</translation>
    </message>
    <message>
        <source>全选在线PC</source>
        <translation>全选在线PC</translation>
    </message>
    <message>
        <source>全选所有PC</source>
        <translation>全选所有PC</translation>
    </message>
    <message>
        <source>清除选择</source>
        <translation>清除选择</translation>
    </message>
    <message>
        <source>目标对象</source>
        <translation>目标对象</translation>
    </message>
    <message>
        <source>加入后缀名</source>
        <translation>加入后缀名</translation>
    </message>
    <message>
        <source>文件大小</source>
        <translation>文件大小</translation>
    </message>
    <message>
        <source>删除规则</source>
        <translation>删除规则</translation>
    </message>
    <message>
        <source>文件选择</source>
        <translation>文件选择</translation>
    </message>
    <message>
        <source>编辑文件后缀名</source>
        <translation>编辑文件后缀名</translation>
    </message>
    <message>
        <source>文件大小限制</source>
        <translation>文件大小限制</translation>
    </message>
    <message>
        <source>文件小于 ...</source>
        <translation>文件小于 ...</translation>
    </message>
    <message>
        <source>文件大于 ...</source>
        <translation>文件大于 ...</translation>
    </message>
    <message>
        <source>排除隐藏文件</source>
        <translation>排除隐藏文件</translation>
    </message>
    <message>
        <source>将传送符合以下规则的文件</source>
        <translation>将传送符合以下规则的文件</translation>
    </message>
    <message>
        <source>不传送符合以下规则的文件</source>
        <translation>不传送符合以下规则的文件</translation>
    </message>
    <message>
        <source>高级筛选</source>
        <translation>高级筛选</translation>
    </message>
    <message>
        <source>选择文件或文件夹共享</source>
        <translation>选择文件或文件夹共享</translation>
    </message>
    <message>
        <source>修改日期</source>
        <translation>修改日期</translation>
    </message>
    <message>
        <source>重传</source>
        <translation>重传</translation>
    </message>
    <message>
        <source>传送文件 ...</source>
        <translation>传送文件 ...</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>清除日志</source>
        <translation>清除日志</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>速度</translation>
    </message>
    <message>
        <source>日志文件</source>
        <translation>日志文件</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>查看</translation>
    </message>
    <message>
        <source>连接方式</source>
        <translation>连接方式</translation>
    </message>
    <message>
        <source>传输速度</source>
        <translation>传输速度</translation>
    </message>
    <message>
        <source>限制在:  </source>
        <translation>限制在:  </translation>
    </message>
    <message>
        <source>选择主窗口显示的文件夹</source>
        <translation>选择主窗口显示的文件夹</translation>
    </message>
    <message>
        <source>目录</source>
        <translation>目录</translation>
    </message>
    <message>
        <source>全选在线 PC</source>
        <translation>全选在线 PC</translation>
    </message>
    <message>
        <source>全选 PC</source>
        <translation>全选 PC</translation>
    </message>
    <message>
        <source>取消全选</source>
        <translation>取消全选</translation>
    </message>
    <message>
        <source>我的电脑</source>
        <translation>我的电脑</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>我的电脑名称</source>
        <translation>我的电脑名称</translation>
    </message>
    <message>
        <source>我的电脑ID</source>
        <translation>我的电脑ID</translation>
    </message>
    <message>
        <source>软件设置</source>
        <translation>软件设置</translation>
    </message>
    <message>
        <source>开机自动运行软件。</source>
        <translation>开机自动运行软件。</translation>
    </message>
    <message>
        <source>软件退出时弹出提示。</source>
        <translation>软件退出时弹出提示。</translation>
    </message>
    <message>
        <source>自动 (跟随系统)</source>
        <translation>自动 (跟随系统)</translation>
    </message>
    <message>
        <source>界面语言：</source>
        <translation>界面语言：</translation>
    </message>
    <message>
        <source>网络连接</source>
        <translation>网络连接</translation>
    </message>
    <message>
        <source>连接方式：</source>
        <translation>连接方式：</translation>
    </message>
    <message>
        <source>* 通过局域网自动连接其他电脑。</source>
        <translation>* 通过局域网自动连接其他电脑。</translation>
    </message>
    <message>
        <source>* 同一个工作组中的电脑会自动连接，这些电脑可以是在局域网或广域网中。</source>
        <translation>* 同一个工作组中的电脑会自动连接，这些电脑可以是在局域网或广域网中。</translation>
    </message>
    <message>
        <source>工作组帐号</source>
        <translation>工作组帐号</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>你还没有工作组帐号，点击这里去创建一个新的工作组帐号。</source>
        <translation>你还没有工作组帐号，点击这里去创建一个新的工作组帐号。</translation>
    </message>
    <message>
        <source>* 通过真实的IP地址或域名和端口号使用TCP协议连接其他电脑，这台电脑可以是在局域网或广域网中。</source>
        <translation>* 通过真实的IP地址或域名和端口号使用TCP协议连接其他电脑，这台电脑可以是在局域网或广域网中。</translation>
    </message>
    <message>
        <source>域名/IP地址：</source>
        <translation>域名/IP地址：</translation>
    </message>
    <message>
        <source>端口号：</source>
        <translation>端口号：</translation>
    </message>
    <message>
        <source>局域网IP：</source>
        <translation>局域网IP：</translation>
    </message>
    <message>
        <source>局域网端口：</source>
        <translation>局域网端口：</translation>
    </message>
    <message>
        <source>广域网IP：</source>
        <translation>广域网IP：</translation>
    </message>
    <message>
        <source>广域网端口：</source>
        <translation>广域网端口：</translation>
    </message>
    <message>
        <source>在网络中使用安全ID</source>
        <translation>在网络中使用安全ID</translation>
    </message>
    <message>
        <source>安全ID：</source>
        <translation>安全ID：</translation>
    </message>
    <message>
        <source>（必填）</source>
        <translation>（必填）</translation>
    </message>
    <message>
        <source>功能说明：只允许拥有相同网络安全ID的电脑相互连接。</source>
        <translation>功能说明：只允许拥有相同网络安全ID的电脑相互连接。</translation>
    </message>
    <message>
        <source>界面语言将在软件下次启动时更改。</source>
        <translation>界面语言将在软件下次启动时更改。</translation>
    </message>
    <message>
        <source>选择文件或文件夹去下载</source>
        <translation>选择文件或文件夹去下载</translation>
    </message>
    <message>
        <source>浏览文件</source>
        <translation>浏览文件</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>搜索文件</source>
        <translation>搜索文件</translation>
    </message>
    <message>
        <source>下载完成自动打开</source>
        <translation>下载完成自动打开</translation>
    </message>
    <message>
        <source>下载共享文件 ...</source>
        <translation>下载共享文件 ...</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>浏览共享文件夹</source>
        <translation>浏览共享文件夹</translation>
    </message>
    <message>
        <source>浏览历史</source>
        <translation>浏览历史</translation>
    </message>
    <message>
        <source>收缩全部节点</source>
        <translation>收缩全部节点</translation>
    </message>
    <message>
        <source>展开全部节点</source>
        <translation>展开全部节点</translation>
    </message>
    <message>
        <source>管理本地共享</source>
        <translation>管理本地共享</translation>
    </message>
    <message>
        <source>没有可下载的文件或文件夹</source>
        <translation>没有可下载的文件或文件夹</translation>
    </message>
    <message>
        <source>下载历史</source>
        <translation>下载历史</translation>
    </message>
    <message>
        <source>&lt;&lt; 隐藏</source>
        <translation>&lt;&lt; 隐藏</translation>
    </message>
    <message>
        <source>重新下载</source>
        <translation>重新下载</translation>
    </message>
    <message>
        <source>显示 &gt;&gt;</source>
        <translation>显示 &gt;&gt;</translation>
    </message>
    <message>
        <source>下载速度</source>
        <translation>下载速度</translation>
    </message>
    <message>
        <source>限制到：  </source>
        <translation>限制到：  </translation>
    </message>
    <message>
        <source>清除历史记录</source>
        <translation>清除历史记录</translation>
    </message>
    <message>
        <source>不作任何限制</source>
        <translation>不作任何限制</translation>
    </message>
    <message>
        <source>传输日志文件</source>
        <translation>传输日志文件</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>完成时间</source>
        <translation>完成时间</translation>
    </message>
    <message>
        <source>%1 日志文件</source>
        <translation>%1 日志文件</translation>
    </message>
    <message>
        <source>文件未完成 (%1)</source>
        <translation>文件未完成 (%1)</translation>
    </message>
    <message>
        <source>卸载问卷</source>
        <translation>卸载问卷</translation>
    </message>
    <message>
        <source>原因：</source>
        <translation>原因：</translation>
    </message>
    <message>
        <source>建议/原因：</source>
        <translation>建议/原因：</translation>
    </message>
    <message>
        <source>（请告诉我们您的需求，我们将会为您添加）</source>
        <translation>（请告诉我们您的需求，我们将会为您添加）</translation>
    </message>
    <message>
        <source>卸载</source>
        <translation>卸载</translation>
    </message>
    <message>
        <source>共享文件夹信息载入中 ...</source>
        <translation>共享文件夹信息载入中 ...</translation>
    </message>
    <message>
        <source>接收文件</source>
        <translation>接收文件</translation>
    </message>
    <message>
        <source>存储在</source>
        <translation>存储在</translation>
    </message>
    <message>
        <source>我的电脑 ( %1 )</source>
        <translation>我的电脑 ( %1 )</translation>
    </message>
    <message>
        <source>文件份数</source>
        <translation>文件份数</translation>
    </message>
    <message>
        <source>接收任务</source>
        <translation>接收任务</translation>
    </message>
    <message>
        <source>源文件</source>
        <translation>源文件</translation>
    </message>
    <message>
        <source>文件数</source>
        <translation>文件数</translation>
    </message>
    <message>
        <source>完成情况</source>
        <translation>完成情况</translation>
    </message>
    <message>
        <source>接收时间</source>
        <translation>接收时间</translation>
    </message>
    <message>
        <source>任务状态</source>
        <translation>任务状态</translation>
    </message>
    <message>
        <source>我的文件</source>
        <translation>我的文件</translation>
    </message>
    <message>
        <source>传给</source>
        <translation>传给</translation>
    </message>
    <message>
        <source>传文件到这里</source>
        <translation>传文件到这里</translation>
    </message>
    <message>
        <source>传送任务</source>
        <translation>传送任务</translation>
    </message>
    <message>
        <source>下次传送时间</source>
        <translation>下次传送时间</translation>
    </message>
    <message>
        <source>&lt;font size=&quot;14&quot;&gt;把电脑中的文件拖放到这个目标文件夹立即去传送&lt;/font&gt;</source>
        <translation>&lt;font size=&quot;14&quot;&gt;把电脑中的文件拖放到这个目标文件夹立即去传送&lt;/font&gt;</translation>
    </message>
    <message>
        <source>在线 PC</source>
        <translation>在线 PC</translation>
    </message>
    <message>
        <source>工作组 PC</source>
        <translation>工作组 PC</translation>
    </message>
    <message>
        <source>下载到</source>
        <translation>下载到</translation>
    </message>
    <message>
        <source>共享文件项</source>
        <translation>共享文件项</translation>
    </message>
    <message>
        <source>下载任务</source>
        <translation>下载任务</translation>
    </message>
    <message>
        <source>拥有者</source>
        <translation>拥有者</translation>
    </message>
    <message>
        <source>软件已经运行在网络的多台PC上，但软件没有发现其他PC</source>
        <translation>软件已经运行在网络的多台PC上，但软件没有发现其他PC</translation>
    </message>
    <message>
        <source>软件无法传送文件</source>
        <translation>软件无法传送文件</translation>
    </message>
    <message>
        <source>软件安装完成之后，无法使用</source>
        <translation>软件安装完成之后，无法使用</translation>
    </message>
    <message>
        <source>我需要一个在线传送服务，但不是在两台PC之间</source>
        <translation>我需要一个在线传送服务，但不是在两台PC之间</translation>
    </message>
    <message>
        <source>我不知道怎样去使用</source>
        <translation>我不知道怎样去使用</translation>
    </message>
    <message>
        <source>其他原因</source>
        <translation>其他原因</translation>
    </message>
    <message>
        <source>Dovecote Bridge %1 is available (this is %2). Download it from %3</source>
        <translation>Dovecote Bridge %1 已发布（当前版本 %2）。下载地址：%3</translation>
    </message>
    <message>
        <source>Dovecote Bridge %1 is the newest version.</source>
        <translation>Dovecote Bridge %1 已是最新版本。</translation>
    </message>
    <message>
        <source>The upgrade information could not be read. Please try again later.</source>
        <translation>无法读取升级信息，请稍后再试。</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Are you sure to clear all success records?</source>
        <translation>您确定要清除全部成功记录吗？</translation>
    </message>
    <message numerus="yes">
        <source>%1 Days</source>
        <translation>
            <numerusform>%1 天</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 Hours</source>
        <translation>
            <numerusform>%1 小时</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 Minutes</source>
        <translation>
            <numerusform>%1 分钟</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 Seconds</source>
        <translation>
            <numerusform>%1 秒</numerusform>
        </translation>
    </message>
    <message>
        <source>Receive File Completed</source>
        <translation>文件接收完成</translation>
    </message>
    <message>
        <source>Receive From</source>
        <translation>发送者</translation>
    </message>
    <message>
        <source>Upload Speed</source>
        <translation>上传速度</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>下载速度</translation>
    </message>
    <message>
        <source>Network Connections</source>
        <translation>网络连接</translation>
    </message>
    <message>
        <source>My Computer Status</source>
        <translation>我的电脑状态</translation>
    </message>
    <message>
        <source>Please input Domain or Ip</source>
        <translation>请输入域名或 IP 地址</translation>
    </message>
    <message>
        <source>Port number is incorrect. Please Input a number between 1 and 65535</source>
        <translation>端口号不正确，请输入 1 到 65535 之间的数字</translation>
    </message>
    <message>
        <source>Your Security ID Number and %1 Security ID Number are not matched</source>
        <translation>您的安全ID与 %1 的安全ID不一致</translation>
    </message>
    <message>
        <source>Please input Group Name</source>
        <translation>请输入工作组名称</translation>
    </message>
    <message>
        <source>Please input Password</source>
        <translation>请输入密码</translation>
    </message>
    <message>
        <source>Group name is invalid: at most 128 bytes, not only spaces, no control characters and no &quot;&lt;&quot;</source>
        <translation>工作组名称无效：最多 128 字节，不能只有空格，不能含控制字符和 &quot;&lt;&quot;</translation>
    </message>
    <message>
        <source>Please input email adress</source>
        <translation>请输入电子邮件地址</translation>
    </message>
    <message>
        <source>Email address is invalid</source>
        <translation>电子邮件地址无效</translation>
    </message>
    <message>
        <source>Password and Retype Password are not matched</source>
        <translation>两次输入的密码不一致</translation>
    </message>
    <message>
        <source>You have successfully signed up a remote network group account.
Please also run Dovecote Bridge on other computers and join the network group &quot;%1&quot;.</source>
        <translation>您已成功创建远程工作组帐号。
请在其他电脑上也运行 Dovecote Bridge，并加入工作组 &quot;%1&quot;。</translation>
    </message>
    <message>
        <source>The group service allows no more sign-ups from this address now. Please try again after %1.</source>
        <translation>工作组服务暂时不接受来自此地址的注册，请在 %1 后再试。</translation>
    </message>
    <message>
        <source>The group service refused the sign-up: the group name or the e-mail address is not accepted.</source>
        <translation>工作组服务拒绝了注册：工作组名称或电子邮件地址不被接受。</translation>
    </message>
    <message>
        <source>The group service did not answer (%1). Please try again later.</source>
        <translation>工作组服务没有回应（%1），请稍后再试。</translation>
    </message>
    <message>
        <source>Account name &quot;%1&quot; does not exist.</source>
        <translation>工作组 &quot;%1&quot; 不存在。</translation>
    </message>
    <message>
        <source>Password is incorrect.Please input password again.</source>
        <translation>密码不正确，请重新输入密码。</translation>
    </message>
    <message>
        <source>Broadcast message only for LAN network connections to search LAN computers</source>
        <translation>广播只用于局域网连接，以查找局域网内的电脑</translation>
    </message>
    <message>
        <source>Broadcast port is occupied by other application.</source>
        <translation>广播端口已被其他程序占用。</translation>
    </message>
    <message>
        <source>If other LAN computers cannot connect to your computers, please check your firewall. </source>
        <translation>如果局域网内其他电脑不能连接您的电脑，请检查防火墙。</translation>
    </message>
    <message>
        <source>If other Internet computers cannot connect to your computers, please make sure your router internet port number is mapping to your computer port number</source>
        <translation>如果互联网上的其他电脑不能连接您的电脑，请确认路由器已将互联网端口映射到本机端口</translation>
    </message>
    <message>
        <source>LAN</source>
        <translation>局域网</translation>
    </message>
    <message>
        <source>Group: %1</source>
        <translation>工作组：%1</translation>
    </message>
    <message>
        <source>Connect to pc: %1</source>
        <translation>连接电脑：%1</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Yes. %1</source>
        <translation>是。%1</translation>
    </message>
    <message>
        <source>Yes. Control Url: %1</source>
        <translation>是。控制地址：%1</translation>
    </message>
    <message>
        <source>Broadcast Port ( UDP )</source>
        <translation>广播端口 ( UDP )</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>不适用</translation>
    </message>
    <message>
        <source>Broadcast Revceive</source>
        <translation>广播接收</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>LAN IP</source>
        <translation>局域网 IP</translation>
    </message>
    <message>
        <source>LAN Port ( TCP )</source>
        <translation>局域网端口 ( TCP )</translation>
    </message>
    <message>
        <source>LAN Socket Accept</source>
        <translation>局域网连接接入</translation>
    </message>
    <message>
        <source>no connection from another LAN computer yet</source>
        <translation>尚无其他局域网电脑连入</translation>
    </message>
    <message>
        <source>have not accept any connections from other LAN computers</source>
        <translation>尚未接受任何来自其他局域网电脑的连接</translation>
    </message>
    <message>
        <source>Internet IP</source>
        <translation>互联网 IP</translation>
    </message>
    <message>
        <source>Internet Port ( TCP )</source>
        <translation>互联网端口 ( TCP )</translation>
    </message>
    <message>
        <source>nternet Socket Accept</source>
        <translation>互联网连接接入</translation>
    </message>
    <message>
        <source>have not accept any connections from other Internet computers</source>
        <translation>尚未接受任何来自互联网电脑的连接</translation>
    </message>
    <message>
        <source>Upnp Route</source>
        <translation>UPnP 路由器</translation>
    </message>
    <message>
        <source>Upnp Port Mapping</source>
        <translation>UPnP 端口映射</translation>
    </message>
    <message>
        <source>Failure</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>It will connect again after %1 or you can </source>
        <translation>将在 %1 后重新连接，或者您可以</translation>
    </message>
    <message>
        <source>Group &quot;%1&quot; does not exist.</source>
        <translation>工作组 &quot;%1&quot; 不存在。</translation>
    </message>
    <message>
        <source>Group &quot;%1&quot; password is incorrect.</source>
        <translation>工作组 &quot;%1&quot; 的密码不正确。</translation>
    </message>
    <message>
        <source>Can not parse &quot;%1&quot; to ip address.</source>
        <translation>无法将 &quot;%1&quot; 解析为 IP 地址。</translation>
    </message>
    <message>
        <source>Remote computer &quot;%1&quot; cannot connect.</source>
        <translation>无法连接远程电脑 &quot;%1&quot;。</translation>
    </message>
    <message>
        <source>Group &quot;%1&quot; does not list this computer, so other computers cannot find it. Check that the computer name has at most 256 bytes and no &quot;&lt;&quot;.</source>
        <translation>工作组 &quot;%1&quot; 的列表中没有本机，其他电脑无法找到它。请确认电脑名称不超过 256 字节，且不含 &quot;&lt;&quot;。</translation>
    </message>
    <message>
        <source>Receiving</source>
        <translation>接收中</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>等待中</translation>
    </message>
    <message>
        <source>Not Exist</source>
        <translation>不存在</translation>
    </message>
    <message>
        <source>Cannot Write</source>
        <translation>不能写入</translation>
    </message>
    <message>
        <source>Receive Cancel</source>
        <translation>接收方已取消</translation>
    </message>
    <message>
        <source>Destination Busy</source>
        <translation>目标忙</translation>
    </message>
    <message>
        <source>Analyzing</source>
        <translation>分析中</translation>
    </message>
    <message>
        <source>Sending</source>
        <translation>传送中</translation>
    </message>
    <message>
        <source>Space Insufficient</source>
        <translation>空间不足</translation>
    </message>
    <message>
        <source>Cannot Connect</source>
        <translation>无法连接</translation>
    </message>
    <message>
        <source>Speed ( Limited )</source>
        <translation>速度 ( 已限制 )</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>速度</translation>
    </message>
    <message>
        <source>Transfer File Speed: %1</source>
        <translation>传送速度：%1</translation>
    </message>
    <message>
        <source>Limit to %1</source>
        <translation>限制在 %1</translation>
    </message>
    <message>
        <source>Unlimited</source>
        <translation>不限制</translation>
    </message>
    <message>
        <source>Share Path Not Exist</source>
        <translation>共享路径不存在</translation>
    </message>
    <message>
        <source>Can not Write</source>
        <translation>不能写入</translation>
    </message>
    <message>
        <source>Owner Busy</source>
        <translation>拥有者忙</translation>
    </message>
    <message>
        <source>Can not Connect to Owner</source>
        <translation>无法连接拥有者</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>下载中</translation>
    </message>
    <message>
        <source>Download Speed: %1</source>
        <translation>下载速度：%1</translation>
    </message>
    <message>
        <source>LAN IP:</source>
        <translation>局域网 IP：</translation>
    </message>
    <message>
        <source>LAN Port ( TCP ):</source>
        <translation>局域网端口 ( TCP )：</translation>
    </message>
    <message>
        <source>Internet IP:</source>
        <translation>互联网 IP：</translation>
    </message>
    <message>
        <source>Internet Port ( TCP ):</source>
        <translation>互联网端口 ( TCP )：</translation>
    </message>
    <message>
        <source>Remote Files: </source>
        <translation>远程文件：</translation>
    </message>
    <message>
        <source>Group Name:</source>
        <translation>工作组名称：</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>电子邮件：</translation>
    </message>
    <message>
        <source>Retype Password:</source>
        <translation>确认密码：</translation>
    </message>
    <message>
        <source>Group name &quot;%1&quot; is exist.</source>
        <translation>工作组名称 &quot;%1&quot; 已存在。</translation>
    </message>
    <message>
        <source>Send path for my computer</source>
        <translation>本机传送目标</translation>
    </message>
    <message>
        <source>Share path for my computer</source>
        <translation>本机共享路径</translation>
    </message>
    <message>
        <source>Select folder for share</source>
        <translation>选择要共享的文件夹</translation>
    </message>
    <message>
        <source>Manually Input</source>
        <translation>手动输入</translation>
    </message>
    <message>
        <source>Enter Path</source>
        <translation>输入路径</translation>
    </message>
    <message>
        <source>%1 does not exist.</source>
        <translation>%1 不存在。</translation>
    </message>
    <message>
        <source>Are you sure to restart network?</source>
        <translation>您确定要重新启动网络吗？</translation>
    </message>
    <message>
        <source>%1 Schedule</source>
        <translation>%1 日程安排</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>File Date</source>
        <translation>修改时间</translation>
    </message>
    <message>
        <source>File or Folder Name</source>
        <translation>文件或文件夹路径</translation>
    </message>
    <message>
        <source>select a folder to send</source>
        <translation>选择要传送的文件夹</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>KB</translation>
    </message>
    <message>
        <source>Please select files or folders to send</source>
        <translation>请选择要传送的文件或文件夹</translation>
    </message>
    <message>
        <source>Please select destination driectory</source>
        <translation>请选择目标文件夹</translation>
    </message>
    <message>
        <source>Download Again</source>
        <translation>重新下载</translation>
    </message>
    <message>
        <source>My Computer</source>
        <translation>我的电脑</translation>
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
        <translation>无法连接拥有者</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>下载完成后运行</translation>
    </message>
    <message>
        <source>Explorer</source>
        <translation>下载完成后打开文件夹</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>File version=</source>
        <translation>文件版本=</translation>
    </message>
    <message>
        <source>Description=</source>
        <translation>描述=</translation>
    </message>
    <message>
        <source>Copyright=</source>
        <translation>版权=</translation>
    </message>
    <message>
        <source>Title=</source>
        <translation>标题=</translation>
    </message>
    <message>
        <source>Artist=</source>
        <translation>艺术家=</translation>
    </message>
    <message>
        <source>Album Title=</source>
        <translation>专辑=</translation>
    </message>
    <message>
        <source>Year=</source>
        <translation>年份=</translation>
    </message>
    <message numerus="yes">
        <source>Column %n</source>
        <translation>
            <numerusform>第 %n 列</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 项</source>
        <translation>
            <numerusform>%n 项</numerusform>
        </translation>
    </message>
    <message>
        <source>Save Path</source>
        <translation>存储在</translation>
    </message>
    <message>
        <source>Include Filter</source>
        <translation>包含规则</translation>
    </message>
    <message>
        <source>Exclude Filter</source>
        <translation>排除规则</translation>
    </message>
    <message numerus="yes">
        <source> ( %n 共享项 )</source>
        <translation>
            <numerusform> ( %n 共享项 )</numerusform>
        </translation>
    </message>
    <message>
        <source>这个文件已不存在</source>
        <translation>这个文件已不存在</translation>
    </message>
    <message>
        <source>这个文件没有可显示的预览</source>
        <translation>这个文件没有可显示的预览</translation>
    </message>
    <message>
        <source>Can not preview this file</source>
        <translation>无法预览这个文件</translation>
    </message>
    <message numerus="yes">
        <source>Analyzing %1 Files</source>
        <translation>
            <numerusform>正在分析 %1 个文件</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 - 预览</source>
        <translation>%1 - 预览</translation>
    </message>
    <message>
        <source>This computer has a new ID (%1) because %2. </source>
        <translation>本机已获得新 ID（%1），原因：%2。</translation>
    </message>
    <message>
        <source>The damaged file could not be copied aside. </source>
        <translation>损坏的文件未能另存。</translation>
    </message>
    <message>
        <source>The damaged file was kept as %1. </source>
        <translation>损坏的文件已另存为 %1。</translation>
    </message>
    <message>
        <source>Other computers will see this computer as a new one.</source>
        <translation>其他电脑会把本机当作一台新电脑。</translation>
    </message>
    <message>
        <source>MyConfig.dat is a link to a file that cannot be read</source>
        <translation>MyConfig.dat 是指向无法读取的文件的链接</translation>
    </message>
    <message>
        <source>MyConfig.dat cannot be read</source>
        <translation>无法读取 MyConfig.dat</translation>
    </message>
    <message>
        <source>the computer ID in MyConfig.dat cannot be read</source>
        <translation>无法读取 MyConfig.dat 中的电脑 ID</translation>
    </message>
    <message>
        <source>MyConfig.dat was empty</source>
        <translation>MyConfig.dat 是空的</translation>
    </message>
    <message>
        <source>MyConfig.dat is damaged: it holds no computer ID</source>
        <translation>MyConfig.dat 已损坏：其中没有电脑 ID</translation>
    </message>
    <message>
        <source>Please input Computer Name</source>
        <translation>请输入电脑名称</translation>
    </message>
    <message>
        <source>Computer Name is invalid: at most 256 bytes, no control characters and no &quot;&lt;&quot; (a group would not list this computer)</source>
        <translation>电脑名称无效：最多 256 字节，不能含控制字符和 &quot;&lt;&quot;（否则工作组不会列出本机）</translation>
    </message>
    <message>
        <source>Please input ID Number</source>
        <translation>请输入安全ID</translation>
    </message>
    <message>
        <source>Read File Error</source>
        <translation>读取文件出错</translation>
    </message>
    <message>
        <source>Write File Error</source>
        <translation>写入文件出错</translation>
    </message>
    <message>
        <source>Send File Error</source>
        <translation>传送文件出错</translation>
    </message>
    <message>
        <source>Receive File Error</source>
        <translation>接收文件出错</translation>
    </message>
    <message>
        <source>Lost Connect Error</source>
        <translation>连接中断</translation>
    </message>
    <message>
        <source>Share File Error</source>
        <translation>共享文件出错</translation>
    </message>
    <message>
        <source>Share Down File Error</source>
        <translation>下载文件出错</translation>
    </message>
</context>
</TS>
